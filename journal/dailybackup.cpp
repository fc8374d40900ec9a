/*
 * Writes at most one journal copy a day: step looks up the newest existing copy once, then writes
 * a new copy when keep is positive, no copy bears today's date and any retry time has passed. It
 * returns true only when the state changed, so the caller can skip redrawing the health line.
 */
#include "journal/dailybackup.h"

#include <QDebug>

DailyBackup::DailyBackup(const QString &journalFile)
    : m_backups(journalFile)
{ }

bool DailyBackup::step(int keep, const QDateTime &now)
{
    const State before = m_state;
    if (!m_looked) {
        m_looked = true;
        if (const std::optional<JournalBackups::Copy> latest = m_backups.latest())
            m_state = {latest->at, latest->path, QString()};
    }
    const bool due = keep > 0 && (!m_state.at.isValid() || m_state.at.date() < now.date())
            && (!m_retryAt.isValid() || now >= m_retryAt);
    if (!due)
        return !(m_state == before);
    QString error;
    const std::optional<JournalBackups::Copy> copy = m_backups.write(now, QString(), &error);
    if (!copy) {
        qWarning().noquote() << "Копия журнала не записана:" << m_backups.folder() << error;
        m_state.error = error;
        // A failure waits an hour: a pass at 10:00 that fails next tries at 11:00, and passes in
        // between return without writing.
        m_retryAt = now.addSecs(3600);
        return !(m_state == before);
    }
    qInfo().noquote() << "Копия журнала:" << copy->path;
    m_state = {copy->at, copy->path, QString()};
    m_retryAt = QDateTime();
    for (const QString &stays : m_backups.removeParts())
        qWarning().noquote() << "Неполная копия журнала не удалена:" << stays;
    return true;
}
