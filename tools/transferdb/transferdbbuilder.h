#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// Creates and fills a FireBird database laid out like the Unistream operator program's transfer
// database: the six tables Ostrel reads, text in columns of character set NONE holding
// Windows-1251 bytes. An empty server means embedded access to the file (the file must not be
// in use by a server); otherwise the database is reached through that FireBird server, and a
// path given to create() must be writable by the server's user.
//
// Not thread-safe: use one builder per thread.
class TransferDbBuilder
{
public:
    struct Transfer
    {
        int id = 0;
        int status = 40;
        int cashier = 0;
        double amount = 0.0;
        double commission = 0.0;
        int type = 0;
        int currencyId = 1;
        QString senderFirstName;
        QString senderMiddleName;
        QString senderLastName;
        QString receiverFirstName;
        QString receiverMiddleName;
        QString receiverLastName;
        QString alterControl;
        int date = 0; // days since 30 December 1899
        int bankFrom = 0;
        int bankTo = 0;
    };

    static const char *const defaultUser;
    static const char *const defaultPassword;

    TransferDbBuilder(const QString &server, const QString &path,
                      const QString &user = QString::fromLatin1(defaultUser),
                      const QString &password = QString::fromLatin1(defaultPassword));
    ~TransferDbBuilder();
    TransferDbBuilder(const TransferDbBuilder &) = delete;
    TransferDbBuilder &operator=(const TransferDbBuilder &) = delete;

    // A new database with the six empty tables, left open. Fails if the file exists.
    bool create();
    // Attaches to an existing database.
    bool open();
    void close();
    bool isOpen() const;

    bool addCurrency(int id, const QString &shortName);
    bool addCountry(int id, const QString &name);
    // A null countryId / regionId leaves the reference empty.
    bool addRegion(int id, const QVariant &countryId);
    bool addBank(int id, const QVariant &regionId);
    bool addUser(int id, const QString &name);
    bool addTransfer(const Transfer &transfer);
    bool addTransfers(const QList<Transfer> &transfers); // one transaction
    bool setTransferStatus(int id, int status);
    // Any other statement, for cases the helpers above do not cover.
    bool exec(const QString &statement);
    // Statements run by isql-fb on the database, their bytes as given and committed at the end:
    // text the way another program writes it, past Qt's driver. Close the builder's own
    // connection first when the database is reached without a server.
    bool runScript(const QByteArray &statements);
    // The highest transfer number, 0 for none, -1 on failure.
    int maxTransferId();

    // Two currencies, a few countries with a region and a bank each, two cashiers.
    bool addSampleReferenceData();
    // A plausible completed transfer between banks of addSampleReferenceData().
    static Transfer sampleTransfer(int id);

    static int daysSince1899(const QDate &date);

    QString lastError() const { return m_error; }
    QString connectionName() const { return m_connectionName; }

private:
    QString target() const;
    bool runIsql(const QByteArray &script);
    bool execBound(const QString &statement, const QVariantList &values);

    QString m_server;
    QString m_path;
    QString m_user;
    QString m_password;
    QString m_connectionName;
    QString m_error;
};
