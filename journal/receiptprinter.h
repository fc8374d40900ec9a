#pragma once

#include "journal/receiptrouter.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

#include <optional>

class JournalStore;
class QDateTime;
class QContactProvider;
class QUnistreamProvider;

// Writes the task of one receipt of a journal row (a fiscal sale or return, a copy, a slip)
// through the row's source. A fiscal task is recorded with its row before its file exists, so
// that whatever happens next its answer finds the row and the row is never taken for one whose
// receipt was not printed.
class ReceiptPrinter : public QObject
{
    Q_OBJECT
public:
    using Kind = ReceiptRouter::Kind;

    ReceiptPrinter(QUnistreamProvider *unistream, QContactProvider *contact,
                   QObject *parent = nullptr);

    // Runs between composing a slip and writing its file, with where the file goes; false stops
    // the print.
    using Claim = std::function<bool(const QString &folder, const QString &name)>;

    // journal may be null (it could not be opened): a copy of a transfer still prints, a fiscal
    // receipt does not. True when the task was written.
    bool print(JournalStore *journal, Kind kind, qulonglong id, qulonglong trId, bool isFiskal,
               const QString &provider, const Claim &claim = Claim());

    // A text column of a row, empty when it cannot be read (logged under signature).
    static QString rowText(JournalStore *journal, int id,
                           std::optional<QString> (JournalStore::*column)(int),
                           const char *signature);

    // The run of the program on this journal, kept with every fiscal task it records: what a
    // crash left is told by it. Set before printing; 0 while the journal keeps none.
    void setRun(qint64 run) { m_run = run; }
    qint64 run() const { return m_run; }

signals:
    // The status bar's passing text, and a failure the cashier must act on.
    void errorMessage(const QString &text);
    void alert(const QString &text);
    // A row's printed mark changed.
    void rowMarked();
    // A fiscal task lies whole in folder and is about to be given its name: its answer will
    // come there. Emitted on the printing thread.
    void answerExpected(const QString &folder);

private:
    std::optional<QString> recordFiscalTask(JournalStore *journal, int id, Kind kind,
                                            const QString &fName, const QString &folder,
                                            const QString &task, bool *nameUsed);
    bool stageFiscalTask(JournalStore &journal, const QString &fName, const QDateTime &written);
    void forgetFiscalTask(JournalStore &journal, int id, const QString &fName,
                          const QString &previous);

    QUnistreamProvider *m_unistream;
    QContactProvider *m_contact;
    std::atomic<qint64> m_run {0};
};
