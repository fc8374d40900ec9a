#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

// The transaction record shared by both sources, and the small routines of the print-task
// language that both receipt composers use.
class QProvider
{
public:
    struct transactionInfo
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
    };

    // Registers transactionInfo under its own name for queued signals; safe to call often.
    static void registerMetaType();

    // Amount text of an operation ("1500,75") in kopecks.
    static quint64 convStringSummToMDE(QString str);

    static QString wrapLine(const QString &text, int width);
    static QString fromWin1251(const QString &text);
    static QString transferTypeName(int type);

    // "pm;" + every line wrapped to the tape and followed by the line-break token + ";".
    static QString textBlock(const QStringList &lines, int width);
    // Five blank lines printed before the paper is cut.
    static QString feedCommand();
    // The one command of a slip task: the HTML as base64url without padding, then LF.
    static QString slipCommand(const QString &html);

    static const QLatin1String lineBreak;
};

Q_DECLARE_METATYPE(QProvider::transactionInfo)
