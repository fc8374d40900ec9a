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

Intake::Result Intake::take(JournalStore &journal, const QProvider::transactionInfo &info,
                            bool autoPrint)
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

    // The date column may not be NULL: an operation with an unreadable date is kept under
    // the day it was taken rather than lost.
    QDate day = info.datetime.date();
    if (!day.isValid()) {
        day = QDate::currentDate();
        qDebug() << signature << "Дата операции не распознана, записана текущая дата"
                 << info.alter_control;
    }

    const std::optional<int> id = journal.insert(info, day, autoPrint);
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
    return result;
}
