#include "ui/journalguard.h"

#include "base/texts.h"
#include "journal/journalbackups.h"
#include "journal/journalcheck.h"
#include "journal/journalidentity.h"
#include "journal/journalstore.h"

#include <QDebug>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

JournalGuard::JournalGuard(const QString &journalFile)
    : m_lock(journalFile)
{
    m_notify = [](const QString &title, const QString &text) {
        // Without a screen (offscreen, minimal) nobody could read the box or close it.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return;
        // The lock file names the copy that holds it: its text is shown as it is.
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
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

QStringList JournalGuard::check()
{
    const QString file = m_lock.journalFile();
    JournalCheck::Verdict verdict;
    // A sound journal is also opened once on that thread: a new one is made there, an old one
    // brought up to date there, and the window's own opening finds nothing left to do.
    std::unique_ptr<QThread> thread(QThread::create([&verdict, file] {
        verdict = JournalCheck::run(file);
        if (verdict.isSound())
            JournalStore().open();
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    // Said only when it takes long enough to be noticed.
    QProgressDialog progress(Texts::journalChecking(), QString(), 0, 0);
    progress.setWindowTitle(QStringLiteral("Ostrel"));
    QTimer::singleShot(500, &progress, &QProgressDialog::show);
    thread->start();
    loop.exec();
    thread->wait();
    progress.hide();

    QStringList alerts;
    if (!verdict.unchecked.isEmpty())
        qWarning().noquote() << "Журнал не проверен:" << file << verdict.unchecked;
    if (!verdict.walSetAside.isEmpty()) {
        const QString text = Texts::walSetAside(file + QStringLiteral("-wal"), verdict.walSetAside);
        qCritical().noquote() << text;
        alerts << text;
    }
    if (verdict.isSound())
        return alerts;
    const QString identity = JournalIdentity::fileFor(file);
    QString what;
    switch (verdict.problem) {
    case JournalCheck::Problem::Damaged:
        what = Texts::journalMalformed(verdict.detail);
        break;
    case JournalCheck::Problem::Emptied:
        what = Texts::journalEmptied(identity);
        break;
    case JournalCheck::Problem::Missing:
        what = Texts::journalMissing(identity);
        break;
    case JournalCheck::Problem::WalStays:
        what = Texts::walStays(file + QStringLiteral("-wal"), verdict.detail);
        break;
    case JournalCheck::Problem::None:
        break;
    }
    const QString text = Texts::journalDamaged(file, what, JournalBackups::folderFor(file));
    qCritical().noquote() << text;
    JournalStore::refuse(text);
    alerts << text;
    return alerts;
}
