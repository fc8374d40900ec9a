#pragma once

#include "base/inputlimits.h"
#include "base/oddentries.h"
#include "providers/qprinttaskwriter.h"
#include "providers/transactioninfo.h"
#include "settings/settingsstore.h"

#include <QDateTime>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QSet>

#include <QVariant>
#include <functional>

#include <optional>

// Takes the Contact operator program's XML files from the shared folder and composes the
// receipts of Contact operations. scan() runs on the worker thread, the print slots on the
// GUI thread.
class QContactProvider : public QObject
{
    Q_OBJECT
public:
    explicit QContactProvider(QObject *parent = nullptr);

    static QVariant getValue(const QDomElement &element, const QString &key);

    // Stores a record in the journal; true once it is committed there (or was there already).
    // With a taker set, a file leaves the folder only after the taker said so; without one, the
    // record is only signalled.
    using Taker = std::function<bool(const TransactionInfo &)>;
    void setTaker(Taker taker) { m_taker = std::move(taker); }
    // The files of one scan in batches of at most batchSize, in one transaction each: the files
    // of a batch leave the folder once it is committed, and a batch the journal did not take
    // stops the scan with every file of it in place.
    static constexpr int batchSize = 1000;
    using BatchTaker = std::function<bool(const QList<TransactionInfo> &)>;
    void setBatchTaker(BatchTaker taker) { m_batchTaker = std::move(taker); }
    // How long a file that does not parse must stay unchanged before it is set aside: the
    // operator program writes a file in pieces, but not for that long.
    static constexpr int defaultSettleMs = 30000;
    void setSettleTime(int ms) { m_settleMs = ms; }
    // A file's text goes into the log once, and no more of it than this.
    static constexpr int loggedTextLimit = 64 * 1024;
    // The name this desk gives the files it claims: "<file>.ostrel-<desk>".
    void setDeskId(const QString &deskId) { m_deskId = deskId; }
    QString claimSuffix() const;
    // This machine and this journal on it: the claims of two desks sharing a folder never meet.
    static QString deskIdFor(const QString &journalFile);
    // What the bytes of a Contact file hold: the journal record, or none (why logged). A document
    // the input limits refuse is not parsed; the caller reports it with the file's name.
    struct Document
    {
        std::optional<TransactionInfo> record;
        InputLimits::Refusal refusal = InputLimits::Refusal::None;
    };
    // With settings, the record also tells how its sale would reach the register
    // (ContactReceipt::checkSale()); decoded, when given, is told the text before it is parsed
    // (for the log).
    static Document readDocument(const QByteArray &bytes,
                                 const SettingsStore::Values *settings = nullptr,
                                 const std::function<void(const QString &)> &decoded = {});
    // The text of a Contact file: its encoding named by a byte-order mark, else by its XML
    // declaration, else Windows-1251, the operator program's own; cut at a zero character.
    static QString decodeDocument(const QByteArray &bytes);

signals:
    // A file that cannot be taken out of the folder; the cashier should know.
    void sigCannotRemove(QString path);

    void sigStoreNewTransaction(QVariant);
    // A file the cashier must know about was set aside unread.
    void sigAlert(QString msg);

public slots:
    void scan();
    // Each returns true only when the task file was written; otherwise the reason, for the
    // cashier, goes to reason when given.
    bool printSaleCheck(QString xml, bool isFiskal, bool isReturn, QString fName,
                        QString *reason = nullptr);
    bool printSlipSaleCheck(QString xml, QString fMark, QString fNum, QString fName,
                            QString *reason = nullptr);
    // The same, with a step between composing the slip and writing it.
    bool printSlipSaleCheck(const QString &xml, const QString &fMark, const QString &fNum,
                            const QString &fName, const QPrintTaskWriter::BeforeWrite &beforeWrite,
                            QString *reason = nullptr);

public:
    // The same, with a step between composing the task and writing it.
    bool printSaleCheck(const QString &xml, bool isFiskal, bool isReturn, const QString &fName,
                        const QPrintTaskWriter::BeforeWrite &beforeWrite,
                        QString *reason = nullptr);

private:
    void parseTaskFile(QString path);
    // The operation of one file, with its identity; none when the file is not one (it was
    // left, or set aside and alerted).
    std::optional<TransactionInfo> readTaskFile(const QString &path);
    void removeTaken(const QString &path);
    // Takes the pending files' operations; false when the journal did not.
    bool takeBatch(QStringList *paths, QList<TransactionInfo> *records);
    // Sets a file aside unread, logs it once and tells the cashier.
    void reject(const QString &path, InputLimits::Refusal refusal);
    void reject(const QString &path, const QString &why, const QString &details = QString());
    // The name the operator program gave a file, whether or not this desk claimed it.
    QString nameOf(const QString &path) const;
    // A file whose document did not parse: set aside once it stopped changing for the settle
    // time (its bytes given to learn its size and digest).
    void notParsed(const QString &path, const QByteArray &bytes);
    void logTextOnce(const QString &path, const QString &text);
    // Forgets what it knew of files no longer listed; starts a pass.
    void forgetGone(const QFileInfoList &listed);

    bool claim(const QString &path, QString *claimed);
    // What every receipt of a record needs: its document and one readable reading of the
    // settings; false, with the reason for the cashier, when either is missing.
    bool prepare(const QString &xml, const char *signature, QDomElement *root,
                 SettingsStore::Values *values, QString *reason);

    SettingsStore settings;
    Taker m_taker;
    BatchTaker m_batchTaker;
    QString m_deskId;
    int m_settleMs = defaultSettleMs;
    struct Unparsed
    {
        qint64 size = -1;
        QDateTime modified;
        QElapsedTimer unchanged;
    };
    // Files still in the folder that did not parse, whose text is in the log, or that could not
    // be set aside; a path gone from the folder is forgotten at the next scan.
    QHash<QString, Unparsed> m_unparsed;
    QSet<QString> m_textLogged;
    QSet<QString> m_stuck; // set aside in vain: not read again while they stay
    OddEntries m_odd;
};
