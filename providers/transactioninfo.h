#pragma once

#include "providers/amount.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// The transaction record shared by both sources.
struct TransactionInfo
{
    QString command;
    quint64 tr_id = 0;
    double summa = 0.0;
    QString fio_from_to;
    QString alter_control;
    QString countries;
    QDateTime datetime;
    QString provider;
    QString operation;
    // A Contact operation is known by the SHA-256 of its file's bytes; empty for others.
    QByteArray contentSha256;
    // The operation's amount as its source wrote it and as read; the total its fiscal receipt
    // would give the register (none when the amount cannot be read); and why it must wait
    // for the cashier instead of printing by itself (Problem::None when it need not).
    QString amountText;
    std::optional<qint64> amountKop;
    std::optional<qint64> totalKop;
    Amount::Problem amountProblem = Amount::Problem::None;

    // Registers the record under its own name for queued signals; safe to call often.
    static void registerMetaType();
};

Q_DECLARE_METATYPE(TransactionInfo)
