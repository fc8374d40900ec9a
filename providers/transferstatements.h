#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The statements the transfer reader sends, all built from the detail statement of the
// resources, so that every reading of a transfer has the same columns from the same joins.
class TransferStatements
{
public:
    // The detail statement of the resources has sixteen columns; the sixth to the fifteenth
    // hold text.
    static constexpr int columnCount = 16;
    static constexpr int firstText = 5;
    static constexpr int textCount = 10;

    // The resource's statement (one transfer, :id) with its text columns as binary BLOBs. A
    // binary BLOB comes back from the driver as the stored bytes, whatever the connection's
    // character set, while text columns are decoded by the driver (Qt 5 with the connection's
    // codec, Qt 6 always as UTF-8).
    static QString detail(const QString &resource);
    // The first limit completed transfers after :from (and of :cashier), in order: the columns
    // without text, the last column following the fifth.
    static QString completedNumbers(const QString &resource, bool ofCashier, int limit);
    // The texts of the same transfers in one binary BLOB: for each, "<number>:" and then its ten
    // texts, each "<byte count>:<bytes>" or "-" for none. A BLOB costs the driver several round
    // trips, so it is one per scan rather than one per transfer or per text.
    static QString completedTexts(const QString &resource, bool ofCashier, int limit);
    // The texts of completedTexts() by transfer number, or none when the BLOB is not in that form.
    static std::optional<QHash<int, QList<QVariant>>> unpackTexts(const QByteArray &packed);
};
