#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What became of the operations fed to one desk, seen from both ends: the program's journal
// (read through a connection of the test's own) and what the register emulator printed (its
// journal of receipts and its saved slips). An operation is known on paper by the number its
// receipt and slip carry ("КАССОВЫЙ ЧЕК № <n>"), so the transfers and the Contact references
// fed to one desk must not share numbers.
class OperationAudit
{
public:
    struct Operation
    {
        QString provider; // "Unistream" or "Contact"
        qint64 id = 0; // the transfer's number or the Contact reference: the journal's tr_id
    };

    struct Counts
    {
        int lost = 0; // fed, no journal row
        int doubled = 0; // more than one row, fiscal sale receipt or slip
        int unprinted = 0; // no fiscal sale receipt, or a receipt and no slip
        int corrupt = 0; // integrity check failed, or fiscal data other than the register gave
        QStringList findings; // one line per fault found, for the failure message

        Counts &operator+=(const Counts &other);
        bool clean() const { return lost + doubled + unprinted + corrupt == 0; }
    };

    OperationAudit(const QString &journalFile, const QString &registerFolder);
    // Several desks on one shared folder and one register: an operation belongs in one journal.
    OperationAudit(const QStringList &journalFiles, const QString &registerFolder);

    Counts count(const QList<Operation> &fed) const;
    // Every operation has a row with fiscal data, a fiscal receipt and a slip: nothing is left
    // to happen. A double does not keep it from being settled.
    bool settled(const QList<Operation> &fed) const;
    // Grows with every row, receipt, slip and fiscal datum: unchanged means no progress.
    QString progress() const;

private:
    struct Row
    {
        QString provider;
        qint64 id = 0;
        QString mark;
        QString docId;
    };
    struct Printed
    {
        qint64 number = 0;
        QString mark;
        QString docId;
        QString task;
    };

    QList<Row> rows(QString *integrity) const;
    QList<Printed> receipts() const;
    QList<Printed> slips() const;

    QStringList m_journalFiles;
    QString m_registerFolder;
};
