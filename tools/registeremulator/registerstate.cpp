/*
 * Reads and writes the register state as "key=value" lines. load resets every field before
 * reading, so a missing file gives a new register and keys absent from the file keep their
 * defaults; it fails on any known key whose value does not parse. save always writes all six keys
 * through a save file and replaces the old state whole.
 */
#include "registerstate.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

bool RegisterState::load(const QString &path)
{
    *this = RegisterState();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << QStringLiteral("Cannot read the register state \"%1\": %2")
                                         .arg(path, file.errorString());
        return false;
    }
    bool ok = true;
    // Lines without "=" are skipped, including the empty piece after the final line feed, and so
    // are unknown keys; keys are compared untrimmed and values trimmed.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1).trimmed();
        bool good = true;
        if (key == "lastFiskalDocId")
            lastDocId = value.toULongLong(&good);
        else if (key == "shiftOpen")
            shiftOpen = value.toInt(&good) != 0;
        else if (key == "shiftNumber")
            shiftNumber = value.toInt(&good);
        else if (key == "receipts")
            receipts = value.toInt(&good);
        else if (key == "sales")
            sales = value.toULongLong(&good);
        else if (key == "returns")
            returns = value.toULongLong(&good);
        // One bad value marks the whole file as damaged, but the loop still reads the remaining
        // lines.
        ok = ok && good;
    }
    if (!ok) {
        // Guessing the last document number could hand one out twice.
        qCritical().noquote() << QStringLiteral("The register state \"%1\" is damaged").arg(path);
        return false;
    }
    return true;
}

bool RegisterState::save(const QString &path) const
{
    const QString text = QStringLiteral("lastFiskalDocId=%1\nshiftOpen=%2\nshiftNumber=%3\n"
                                        "receipts=%4\nsales=%5\nreturns=%6\n")
                                 .arg(lastDocId)
                                 .arg(shiftOpen ? 1 : 0)
                                 .arg(shiftNumber)
                                 .arg(receipts)
                                 .arg(sales)
                                 .arg(returns);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous state in place.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCritical().noquote() << QStringLiteral("Cannot save the register state \"%1\": %2")
                                         .arg(path, file.errorString());
        return false;
    }
    return true;
}
