/*
 * Opens a private SQLite connection to a journal file under a connection name of its own, answers
 * test queries through it, and removes that connection on destruction. value(), column() and
 * rows() all go through one path that takes the first column of the first row.
 */
#include "journalreader.h"

#include "journal/journalstore.h"

#include <QAtomicInt>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {
QString nextName()
{
    // Atomic, so readers built on different threads still get distinct names; Qt keys connections
    // by name, and a repeated name would clash with a live connection.
    static QAtomicInt counter;
    return QStringLiteral("journal-reader-%1").arg(counter.fetchAndAddOrdered(1));
}
} // namespace

JournalReader::JournalReader()
    : JournalReader(JournalStore::journalFile())
{}

JournalReader::JournalReader(const QString &file)
    : m_name(nextName())
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(file);
    // Waits up to ten seconds for a lock held by the program's own connection instead of failing
    // at once.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    m_db.open();
}

JournalReader::~JournalReader()
{
    m_db.close();
    // The handle is dropped before removeDatabase, which expects no QSqlDatabase copies of the
    // connection to remain.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QVariant JournalReader::value(const QString &sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

QList<QVariantList> JournalReader::select(const QString &sql)
{
    QList<QVariantList> result;
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return result;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        result << row;
    }
    return result;
}

QVariant JournalReader::column(int id, const QString &name)
{
    return value(QStringLiteral("SELECT %1 FROM transactions WHERE id=%2").arg(name).arg(id));
}

int JournalReader::rows()
{
    return value(QStringLiteral("SELECT count(*) FROM transactions")).toInt();
}

void JournalReader::exec(const QString &sql)
{
    QSqlQuery q(m_db);
    QVERIFY2(q.exec(sql), qPrintable(sql));
}
