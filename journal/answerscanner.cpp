#include "journal/answerscanner.h"

#include "base/faultpoint.h"
#include "base/platform.h"
#include "base/texts.h"
#include "journal/answerinbox.h"
#include "journal/journalstore.h"
#include "providers/qprinttaskwriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

AnswerScanner::AnswerScanner(QObject *parent)
    : QObject(parent)
{ }

bool AnswerScanner::scan(JournalStore &journal, const QString &sharedFolder)
{
    qDebug() << "void QUnistreamDB::scanAnswers()";
    FiscalTasks tasks = journal.fiscalTasks();
    const std::optional<QList<FiscalTasks::Waiting>> waiting = tasks.waiting();
    if (!waiting)
        return false;
    bool changing = false;
    m_odd.beginPass();
    QHash<QString, Seen> stillUnusable;
    m_folders.clear();
    m_stillWaiting = 0;
    m_oldestWaiting = QDateTime();
    const auto stillWaits = [this](const FiscalTasks::Waiting &task) {
        ++m_stillWaiting;
        if (task.created.isValid()
            && (!m_oldestWaiting.isValid() || task.created < m_oldestWaiting))
            m_oldestWaiting = task.created;
    };
    for (const FiscalTasks::Waiting &task : *waiting) {
        if (!task.folder.isEmpty() && !m_folders.contains(task.folder))
            m_folders << task.folder;
        const QString folder = task.folder.isEmpty() ? sharedFolder : task.folder;
        const QString path = QStringLiteral("%1/%2.answer").arg(folder, task.name);
        // A link in the answer's place could make any file of this user an answer.
        if (Platform::entryKind(path) != Platform::EntryKind::Missing && !m_odd.isRegular(path)) {
            stillWaits(task);
            continue;
        }
        const QFileInfo answer(path);
        if (!answer.exists()) {
            // Tasks in flight are this run's own; an unconfirmed one of another run was cut
            // short by a crash.
            if (!task.confirmed && (task.run == 0 || task.run != m_run))
                checkLeftover(journal, task, folder);
            else if (task.confirmed)
                checkSilence(task);
            stillWaits(task);
            continue;
        }
        m_leftovers.remove(task.name);
        // An answer from before the task's file was written belongs to an earlier task of that
        // name: taken, it would give this receipt another receipt's fiscal mark.
        if (task.fileTime.isValid()
            && answer.lastModified() < task.fileTime.addMSecs(-staleToleranceMs)) {
            setAsideStale(path, task);
            stillWaits(task);
            continue;
        }
        const Outcome outcome = consume(journal, path, task.name);
        if (outcome != Outcome::Stored)
            stillWaits(task);
        if (outcome != Outcome::Unusable)
            continue;
        if (stillChanging(path))
            changing = true;
        if (m_unusable.contains(path))
            stillUnusable.insert(path, m_unusable.value(path));
    }
    // Answers that were taken, put aside or removed by someone else are no longer watched.
    m_unusable = stillUnusable;
    return changing;
}

void AnswerScanner::checkLeftover(JournalStore &journal, const FiscalTasks::Waiting &task,
                                  const QString &folder)
{
    FiscalTasks tasks = journal.fiscalTasks();
    const QString path = QStringLiteral("%1/%2").arg(folder, task.name);
    const QString part = QPrintTaskWriter::partPath(path);
    const char *const signature = "void QUnistreamDB::scanAnswers()";
    // The register never saw it: the receipt was not printed and may be printed again.
    const auto neverSent = [&]() {
        qCritical() << signature << "Задание чека не было записано до сбоя программы:" << task.name;
        const bool failed = tasks.fail(task.rowId, task.name, QString());
        if (!failed)
            qCritical() << signature << tasks.lastError();
        return failed;
    };
    if (task.run != 0 && !task.staged) {
        // Never staged: its file never had its name.
        QFile::remove(part);
        neverSent();
        return;
    }
    if (task.staged) {
        // Whole before the crash: renamed into place now if it still waits; without a part file
        // it was renamed, and the register may have taken and printed it already. Either way it
        // waits for its answer and is never printed again on its own.
        const bool waitsForRename = QFileInfo::exists(part);
        if (waitsForRename && !Platform::renameWithoutReplace(part, path)) {
            QFile::remove(part); // the name went to another file
            neverSent();
            return;
        }
        qInfo() << signature
                << "Задание чека, записанное до сбоя программы, ждёт ответа кассы:" << task.name;
        if (!tasks.confirm(task.rowId, task.name, task.sale)) {
            qCritical() << signature << tasks.lastError();
            return;
        }
        if (!waitsForRename)
            m_sentBeforeCrash[task.name].start();
        return;
    }
    // A task of a program that did not stage its files; a link in its place is none.
    if (Platform::entryKind(path) == Platform::EntryKind::Regular) {
        // Written whole before the crash (the writer renamed a complete file into place):
        // the register will take it.
        m_leftovers.remove(task.name);
        if (!tasks.confirm(task.rowId, task.name, task.sale))
            qCritical() << signature << tasks.lastError();
        return;
    }
    QElapsedTimer &since = m_leftovers[task.name];
    if (!since.isValid())
        since.start();
    if (!since.hasExpired(m_settleMs))
        return;
    // No file and no answer all this while: the register never got the task.
    if (neverSent())
        m_leftovers.remove(task.name);
}

void AnswerScanner::checkSilence(const FiscalTasks::Waiting &task)
{
    // The register took the task before the crash and has not answered since: the cashier looks
    // at the register before anything is printed again by hand.
    const auto sent = m_sentBeforeCrash.find(task.name);
    if (sent == m_sentBeforeCrash.end() || !sent->isValid() || !sent->hasExpired(m_silenceMs))
        return;
    sent->invalidate();
    qCritical() << "void QUnistreamDB::scanAnswers()"
                << "Нет ответа кассы на чек, отправленный до сбоя программы:" << task.name;
    emit alert(Texts::answerMissingAfterCrash(task.name, m_silenceMs / 1000));
}

void AnswerScanner::setAsideStale(const QString &path, const FiscalTasks::Waiting &task)
{
    QString aside = path + QStringLiteral(".stale");
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".stale-%1").arg(n);
    const bool moved = Platform::renameWithoutReplace(path, aside);
    qCritical() << "void QUnistreamDB::scanAnswers()"
                << "Ответ кассы старше задания, отложен:" << path
                << QFileInfo(moved ? aside : path).lastModified().toString(Qt::ISODateWithMs)
                << task.fileTime.toString(Qt::ISODateWithMs);
    m_unusable.remove(path);
    emit alert(Texts::answerStale(moved ? aside : path, task.name));
}

bool AnswerScanner::take(JournalStore &journal, const QString &path, const QString &taskName)
{
    const Outcome outcome = consume(journal, path, taskName);
    return outcome == Outcome::Stored || outcome == Outcome::Unusable;
}

AnswerScanner::Outcome AnswerScanner::consume(JournalStore &journal, const QString &path,
                                              const QString &taskName)
{
    const AnswerInbox inbox(QFileInfo(path).path());
    const AnswerInbox::Answer answer = inbox.read(taskName);
    if (!answer.alert.isEmpty()) {
        // Too large or too deep to be read: set aside unread, never taken again.
        m_unusable.remove(path);
        emit alert(answer.alert);
        return Outcome::Rejected;
    }
    if (answer.reading.records.isEmpty())
        return Outcome::Unusable;

    FiscalTasks tasks = journal.fiscalTasks();
    const bool slip = m_slipWanted && m_slipWanted();
    QList<int> rows;
    for (const AnswerFile::FiskalData &data : answer.reading.records) {
        const FiscalTasks::Saved saved = tasks.saveAnswer(taskName, data.docId, data.mark, slip);
        if (!saved.committed) {
            // The answer stays where it is until the journal takes its data.
            qCritical() << "void QUnistreamDB::saveFiskalInfoByCheck(QString, QString, QString)"
                        << tasks.lastError();
            emit alert(Texts::answerNotStored(path, tasks.lastError()));
            return Outcome::NotStored;
        }
        if (saved.rowId)
            rows << *saved.rowId;
    }
    FaultPoint::reach(FaultPoint::answerStored);
    inbox.remove(taskName);
    m_unusable.remove(path);
    for (int row : qAsConst(rows))
        emit completed(row);
    return Outcome::Stored;
}

bool AnswerScanner::stillChanging(const QString &path)
{
    const QFileInfo info(path);
    Seen &seen = m_unusable[path];
    if (seen.size != info.size() || seen.modified != info.lastModified()
        || !seen.unchanged.isValid()) {
        seen.size = info.size();
        seen.modified = info.lastModified();
        seen.unchanged.start();
        return true;
    }
    if (seen.unchanged.elapsed() < m_settleMs)
        return true;
    putAside(path);
    return false;
}

void AnswerScanner::putAside(const QString &path)
{
    QFile file;
    QByteArray content;
    if (Platform::openRegular(file, path, QIODevice::ReadOnly))
        content = file.read(64 * 1024);
    file.close();
    const QString aside = path + QStringLiteral(".unusable");
    QFile::remove(aside);
    const bool moved = QFile::rename(path, aside);
    qCritical() << "void QUnistreamDB::scanAnswers()"
                << "Ответ кассового сервера без фискальных данных" << path << content;
    m_unusable.remove(path);
    emit alert(Texts::answerUnusable(moved ? aside : path));
}

void AnswerScanner::watch(QFileSystemWatcher &watcher, const QString &sharedFolder) const
{
    QStringList wanted = {sharedFolder};
    for (const QString &folder : m_folders) {
        if (!wanted.contains(folder))
            wanted << folder;
    }
    for (const QString &path : watcher.directories()) {
        if (!wanted.contains(path))
            watcher.removePath(path);
    }
    for (const QString &path : qAsConst(wanted)) {
        if (!watcher.directories().contains(path) && QDir(path).exists())
            watcher.addPath(path);
    }
}

void AnswerScanner::watchTaskFolder(QFileSystemWatcher &watcher, const QString &folder)
{
    if (folder.isEmpty())
        return;
    if (!m_folders.contains(folder))
        m_folders << folder;
    if (!watcher.directories().contains(folder) && QDir(folder).exists())
        watcher.addPath(folder);
}
