#pragma once

#include "providers/transfer.h"
#include "settings/settingsstore.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QVariant>

#include <optional>

class QThread;

// Reads the Unistream operator program's transfer database (server, path, user and password of
// the settings given to each call). Every thread has a connection of its own, kept open between
// calls. The operator program stores its texts as Windows-1251 bytes; they are fetched as bytes
// and decoded here, so the connection's character set plays no part in them.
class TransferReader : public QObject
{
    Q_OBJECT
public:
    enum class Failure { None, NoConnection, NotFound, QueryFailed };

    // A value, or why there is none. The failure to connect is logged by the reader itself.
    template<typename T>
    struct Result
    {
        std::optional<T> value;
        Failure failure = Failure::None;
        QString error; // the driver's text, for NotFound and QueryFailed
        explicit operator bool() const { return value.has_value(); }
    };

    explicit TransferReader(QObject *parent = nullptr);
    ~TransferReader() override;

    // The calling thread's connection, opened if it can be; a closed one after the failure was
    // logged. An open connection to the same database is reused; one to another database (the
    // settings changed) is replaced.
    QSqlDatabase connection(const SettingsStore::Values &s);
    // Closes the calling thread's connection, so that the next call attaches afresh.
    void dropConnection();

    Result<Transfer> transfer(const SettingsStore::Values &s, qint64 transferId);
    // The completed transfers after fromId in their order, of one cashier or (cashierId 0 or
    // less) of all.
    Result<QList<int>> completedAfter(const SettingsStore::Values &s, int fromId, int cashierId);
    // The first limit of the same transfers with the columns of transfer(), all read in one
    // snapshot.
    Result<QList<Transfer>> completedTransfersAfter(const SettingsStore::Values &s, int fromId,
                                                    int cashierId, int limit);
    // The cashier who took a transfer.
    Result<int> cashierOf(const SettingsStore::Values &s, int transferId);
    // The name of an operator program user.
    Result<QString> userName(const SettingsStore::Values &s, int userId);

    // Stored Windows-1251 bytes as text; a null value stays a null string.
    static QString decode(const QVariant &bytes);

private:
    void forgetThread(QThread *thread);

    QMutex m_mutex;
    QHash<QThread *, QString> m_connections;
};
