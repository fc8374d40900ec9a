#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

// A second, independent look at a journal file, through a connection of the test's own. The
// program may write the file at the same time: the reader waits for its lock like the program
// does.
class JournalReader
{
public:
    // The journal of the current home folder, or the given file.
    JournalReader();
    explicit JournalReader(const QString &file);
    ~JournalReader();

    JournalReader(const JournalReader &) = delete;
    JournalReader &operator=(const JournalReader &) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    // The first value of the first row; an invalid QVariant when there is none.
    QVariant value(const QString &sql);
    // Every row of the query; empty when it fails (the table may not be there yet).
    QList<QVariantList> select(const QString &sql);
    QVariant column(int id, const QString &name);
    int rows();
    // Runs a statement and fails the test when it does not run.
    void exec(const QString &sql);

private:
    QString m_name;
    QSqlDatabase m_db;
};
