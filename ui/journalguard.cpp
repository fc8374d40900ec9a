#include "ui/journalguard.h"

#include "base/texts.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>

JournalGuard::JournalGuard(const QString &journalFile)
    : m_lock(journalFile)
{
    m_notify = [](const QString &title, const QString &text) {
        // Without a screen (offscreen, minimal) nobody could read the box or close it.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return;
        QMessageBox::critical(nullptr, title, text);
    };
}

bool JournalGuard::take()
{
    if (m_lock.take()) {
        if (const std::optional<JournalLock::Holder> old = m_lock.takenOver())
            qWarning().noquote() << "Блокировка журнала, оставленная процессом" << old->pid << "с"
                                 << old->since.toString(Qt::ISODate)
                                 << "(копия завершилась без освобождения), снята:"
                                 << m_lock.lockFile();
        if (m_lock.takenOverUnnamed())
            qWarning().noquote() << Texts::journalLockUnnamedTakenOver(m_lock.lockFile());
        return true;
    }
    qCritical().noquote() << m_lock.refusal();
    m_notify(Texts::notStartedTitle(), m_lock.refusal());
    return false;
}
