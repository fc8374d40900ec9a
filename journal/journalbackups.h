#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The journal's own copies: whole copies made with VACUUM INTO (consistent while other
// connections write, and compact) in the folder "backups" beside the journal, named
// "db_local-yyyyMMdd-hhmmss.sqlite", readable by their owner alone (0600 in a 0700 folder on
// Unix). One a day and one before a journal is brought to a new version. They are fiscal records:
// none is ever removed by the program, nor are the copies made when the journal is cleared,
// which lie beside the journal.
class JournalBackups
{
public:
    struct Copy
    {
        QString path;
        QDateTime at; // local time, from the name
    };

    static constexpr int defaultKept = 14;

    explicit JournalBackups(const QString &journalFile);

    static QString folderFor(const QString &journalFile);
    QString folder() const { return folderFor(m_journalFile); }

    // Every copy in the folder, the oldest first.
    QList<Copy> copies() const;
    std::optional<Copy> latest() const;

    // Writes a copy of the journal as it is at now; note is added to the name ("before-upgrade").
    // The copy is written under a part name and renamed when whole: a copy that is there is
    // whole. None, with the reason, when it could not be written.
    std::optional<Copy> write(const QDateTime &now, const QString &note, QString *error) const;
    // Removes the parts left by an interrupted copy (never a whole copy); the paths it could not
    // remove.
    QStringList removeParts() const;

private:
    QString m_journalFile;
};
