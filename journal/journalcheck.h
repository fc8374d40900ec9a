#pragma once

#include <QString>

// The look at the journal at start, before the program opens it for writing: a journal that is
// damaged must not be written to (every write would make it worse or fail), and a journal that
// is gone must not be silently replaced by an empty one.
//
// In order: a -wal file beside the journal that belongs to another journal is set aside (it
// would be replayed and turn the journal into the other one); a journal missing or of zero bytes
// where its identity file says one was is refused; then SQLite's quick_check reads every page.
// Everything here reads on read-only connections: none of them checkpoints or writes.
class JournalCheck
{
public:
    enum class Problem {
        None,
        Damaged, // SQLite finds the file malformed, or it is no database at all
        Emptied, // zero bytes where a journal was
        Missing, // no file where a journal was
        WalStays, // a -wal file of another journal cannot be set aside
    };

    struct Verdict
    {
        Problem problem = Problem::None;
        QString detail; // what SQLite or the file system said
        QString walSetAside; // where a -wal file of another journal went; empty when none did
        QString unchecked; // why the check could not run (locked, unreadable): not a verdict

        bool isSound() const { return problem == Problem::None; }
    };

    // Takes seconds on a large journal: never on the GUI thread.
    static Verdict run(const QString &journalFile);

    // The name a -wal (or -shm) file of another journal is set aside under.
    static QString asideName(const QString &file, const QString &stamp);
};
