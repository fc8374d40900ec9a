#include "journal/intake.h"

#include "base/faultpoint.h"
#include "journal/journalstore.h"
#include "settings/settingsstore.h"

#include <QDebug>

namespace {
const char *const signature = "void QUnistreamDB::slotStoreTransactionOnDB(QVariant)";
const QLatin1String unistreamName("Unistream");

QString reasonOf(const JournalStore &journal)
{
    QStringList reasons;
    for (const JournalStore::Failure &f : journal.failures())
        reasons << f.reason;
    return reasons.join(QStringLiteral("; "));
}
} // namespace

Intake::Intake(SettingsStore &settings)
    : m_settings(settings)
{ }

void Intake::advanceResumePoint(quint64 trId, bool onlyForward)
{
    m_settings.readSettings();
    if (!onlyForward || m_settings.getStartSlipNum() < static_cast<qint64>(trId))
        m_settings.setStartSlipNum(static_cast<qint64>(trId));
}

Intake::Result Intake::take(JournalStore &journal, const TransactionInfo &info, bool autoPrint)
{
    Result result;
    const bool isUnistream = info.provider == unistreamName;
    // A transfer the journal already holds is not taken twice: a second row would mean a
    // second fiscal receipt for one transfer.
    if (isUnistream && journal.isUnistreamTaken(info.tr_id)) {
        qDebug() << signature << "Перевод уже есть в журнале, tr_id=" << info.tr_id;
        advanceResumePoint(info.tr_id, true);
        result.outcome = Outcome::AlreadyThere;
        return result;
    }
    // The same for a Contact file that could not be removed, came back, or whose removal a
    // crash cut short.
    if (!info.contentSha256.isEmpty()) {
        const std::optional<bool> taken = journal.isContactTaken(info.contentSha256);
        if (!taken) {
            result.reason = reasonOf(journal);
            qCritical() << signature << result.reason;
            return result;
        }
        if (*taken) {
            qDebug() << signature << "Операция КОНТАКТ уже есть в журнале" << info.alter_control;
            result.outcome = Outcome::AlreadyThere;
            return result;
        }
    }

    const std::optional<int> id = journal.insert(info, dayOf(info), autoPrint);
    if (!id) {
        result.reason = reasonOf(journal);
        for (const JournalStore::Failure &f : journal.failures())
            qCritical() << signature << f.reason;
        return result;
    }
    FaultPoint::reach(FaultPoint::rowStored);
    if (isUnistream)
        advanceResumePoint(info.tr_id, false);

    qDebug() << signature << "Last InsertID=" << *id;
    result.outcome = Outcome::Stored;
    result.id = *id;
    result.held = journal.holds();
    return result;
}

QDate Intake::dayOf(const TransactionInfo &info)
{
    // The date column may not be NULL: an operation with an unreadable date is kept under
    // the day it was taken rather than lost.
    QDate day = info.datetime.date();
    if (!day.isValid()) {
        day = QDate::currentDate();
        qDebug() << signature << "Дата операции не распознана, записана текущая дата"
                 << info.alter_control;
    }
    return day;
}

Intake::Batch Intake::takeAll(JournalStore &journal, const QList<TransactionInfo> &records,
                              bool autoPrint)
{
    Batch batch;
    if (records.isEmpty()) {
        batch.stored = true;
        return batch;
    }
    QList<JournalStore::NewRow> rows;
    rows.reserve(records.size());
    for (const TransactionInfo &info : records)
        rows.append({info, dayOf(info)});
    const std::optional<QList<int>> ids = journal.insertAll(rows, autoPrint);
    if (!ids) {
        batch.reason = reasonOf(journal);
        qCritical() << signature << batch.reason;
        return batch;
    }
    FaultPoint::reach(FaultPoint::rowStored);
    // The lines one record after the other writes, for whoever looks for a row in the log.
    for (int i = 0; i < ids->size(); ++i) {
        const TransactionInfo &info = records.at(i);
        const int id = ids->at(i);
        if (id != 0) {
            qDebug() << signature << "Last InsertID=" << id;
            batch.newIds << id;
        } else if (info.contentSha256.isEmpty()) {
            qDebug() << signature << "Перевод уже есть в журнале, tr_id=" << info.tr_id;
        } else {
            qDebug() << signature << "Операция КОНТАКТ уже есть в журнале" << info.alter_control;
        }
    }
    // As one record after the other would have left it: the last one's transfer.
    const TransactionInfo &last = records.last();
    if (last.provider == unistreamName)
        advanceResumePoint(last.tr_id, ids->last() == 0);
    batch.stored = true;
    batch.held = journal.holds();
    qDebug() << signature << "Записано" << batch.newIds.size() << "из" << records.size();
    return batch;
}
