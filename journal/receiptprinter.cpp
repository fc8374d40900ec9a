#include "journal/receiptprinter.h"

#include "base/faultpoint.h"
#include "base/texts.h"
#include "journal/journalstore.h"
#include "providers/qprinttaskwriter.h"
#include "providers/taskcommands.h"

#include <QDateTime>

#include <QDebug>

ReceiptPrinter::ReceiptPrinter(QUnistreamProvider *unistream, QContactProvider *contact,
                               QObject *parent)
    : QObject(parent)
    , m_unistream(unistream)
    , m_contact(contact)
{ }

QString ReceiptPrinter::rowText(JournalStore *journal, int id,
                                std::optional<QString> (JournalStore::*column)(int),
                                const char *signature)
{
    if (!journal)
        return QString();
    const std::optional<QString> value = (journal->*column)(id);
    if (!value && !journal->failures().isEmpty()) {
        qCritical() << signature << "Ошибка БД";
        for (const JournalStore::Failure &f : journal->failures())
            qCritical() << f.reason;
    }
    return value.value_or(QString());
}

bool ReceiptPrinter::print(JournalStore *journal, Kind kind, qulonglong id, qulonglong trId,
                           bool isFiskal, const QString &provider, const Claim &claim)
{
    const bool known = ReceiptRouter::isUnistream(provider) || ReceiptRouter::isContact(provider);
    const bool fiscal = isFiskal && kind != Kind::Slip;
    ReceiptRouter::RowData row;
    if (known && kind == Kind::Slip) {
        // A slip carries the fiscal data the register gave the row's latest sale: the row's own
        // columns hold the latest document, a return's as well. Journals older than the task
        // table have only those columns.
        const std::optional<QList<FiscalTasks::Document>> documents
                = journal ? journal->fiscalTasks().documents(int(id)) : std::nullopt;
        const std::optional<FiscalTasks::Document> sale
                = documents ? FiscalTasks::latestSale(*documents) : std::nullopt;
        row.fiskalDocId = sale ? sale->docId
                               : rowText(journal, int(id), &JournalStore::fiskalDocId,
                                         "QString QUnistreamDB::getFiskalDocId(int)");
        row.fiskalMark = sale ? sale->mark
                              : rowText(journal, int(id), &JournalStore::fiskalMark,
                                        "QString QUnistreamDB::getFiskalMark(int)");
    }
    if (ReceiptRouter::isContact(provider) && journal)
        row.command = journal->command(int(id)).value_or(QString());

    // A name another desk's file, an answer or an earlier task of this journal holds (the clock
    // went back) is passed over for the next one.
    for (int attempt = 1;; ++attempt) {
        const QString fName = QPrintTaskWriter::makeFileName();
        std::optional<QString> previous;
        bool refused = false; // the journal did not take the task's record: already told
        bool nameUsed = false; // the journal knew the name
        QString taskFolder;
        QPrintTaskWriter::BeforeWrite beforeWrite;
        if (fiscal) {
            beforeWrite = [&](const QString &folder, const QString &task) {
                taskFolder = folder;
                previous = recordFiscalTask(journal, int(id), kind, fName, folder, task, &nameUsed);
                refused = !previous && !nameUsed;
                return previous.has_value();
            };
        } else if (claim) {
            beforeWrite = [&](const QString &folder, const QString &) {
                refused = !claim(folder, fName);
                return !refused;
            };
        }
        // A fiscal task lies whole under its part name, and the journal knows it, before the
        // register can see it: after a crash the part file, or its absence, tells which.
        QPrintTaskWriter::StageScope stage(fiscal ? QPrintTaskWriter::StageFunction(
                                                   [&](const QString &, const QDateTime &written) {
                                                       // Heard before the register can see
                                                       // the task, so its answer is too.
                                                       emit answerExpected(taskFolder);
                                                       return stageFiscalTask(*journal, fName,
                                                                              written);
                                                   })
                                                  : QPrintTaskWriter::StageFunction());
        QString reason = Texts::unknownSource(provider);
        const bool written
                = ReceiptRouter(m_unistream, m_contact)
                          .write(kind, provider, trId, isFiskal, row, fName, beforeWrite, &reason);
        if (!written) {
            if (previous)
                forgetFiscalTask(*journal, int(id), fName, *previous);
            if ((stage.nameTaken() || nameUsed) && attempt < QPrintTaskWriter::maxNameAttempts)
                continue;
            emit errorMessage(Texts::receiptNotSent(trId));
            if (!refused)
                emit alert(Texts::receiptNotSent(trId, reason));
            return false;
        }
        if (!fiscal)
            return true;
        FaultPoint::reach(FaultPoint::taskWritten);
        // The task's file is whole on disk; a return clears the printed mark of the sale.
        FiscalTasks tasks = journal->fiscalTasks();
        if (!tasks.confirm(int(id), fName, kind == Kind::Sale))
            qCritical() << "Не могу отметить чек как проведенный!" << tasks.lastError();
        emit rowMarked();
        return true;
    }
}

bool ReceiptPrinter::stageFiscalTask(JournalStore &journal, const QString &fName,
                                     const QDateTime &written)
{
    FiscalTasks tasks = journal.fiscalTasks();
    if (!tasks.markStaged(fName, written)) {
        qCritical() << "void QUnistreamDB::printReceipt" << tasks.lastError();
        emit alert(Texts::journalNotWritten(tasks.lastError()));
        return false;
    }
    FaultPoint::reach(FaultPoint::taskStaged);
    return true;
}

std::optional<QString> ReceiptPrinter::recordFiscalTask(JournalStore *journal, int id, Kind kind,
                                                        const QString &fName, const QString &folder,
                                                        const QString &task, bool *nameUsed)
{
    qDebug() << "void QUnistreamDB::setFiskalCheckFName(int, QString)"
             << "Id" << id;
    if (!journal)
        return std::nullopt;
    FiscalTasks tasks = journal->fiscalTasks();
    const std::optional<QString> previous = tasks.record(
            id, kind == Kind::Sale ? FiscalTasks::Kind::Sale : FiscalTasks::Kind::Return, fName,
            folder, TaskCommands::totalOf(task).value_or(0), m_run);
    if (!previous && tasks.nameTaken()) {
        *nameUsed = true;
        qWarning() << "void QUnistreamDB::setFiskalCheckFName(int, QString)" << tasks.lastError();
        return previous;
    }
    if (!previous) {
        qCritical() << "void QUnistreamDB::setFiskalCheckFName(int, QString)" << tasks.lastError();
        emit alert(Texts::journalNotWritten(tasks.lastError()));
        return previous;
    }
    FaultPoint::reach(FaultPoint::taskRecorded);
    return previous;
}

void ReceiptPrinter::forgetFiscalTask(JournalStore &journal, int id, const QString &fName,
                                      const QString &previous)
{
    FiscalTasks tasks = journal.fiscalTasks();
    if (!tasks.fail(id, fName, previous)) {
        // The row keeps pointing at a task that does not exist; its answer never comes, and the
        // row is shown as waiting, which is safe: nothing prints it again on its own.
        qCritical() << "void QUnistreamDB::printReceipt" << tasks.lastError();
    }
}
