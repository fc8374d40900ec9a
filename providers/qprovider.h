#pragma once

#include "providers/amount.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
        // A Contact operation is known by the SHA-256 of its file's bytes; empty for others.
        QByteArray contentSha256;
        // The operation's amount as its source wrote it and as read; the total its fiscal receipt
        // would give the register (none when the amount cannot be read); and why it must wait
        // for the cashier instead of printing by itself (Problem::None when it need not).
        QString amountText;
        std::optional<qint64> amountKop;
        std::optional<qint64> totalKop;
        Amount::Problem amountProblem = Amount::Problem::None;
    };

    // Registers transactionInfo under its own name for queued signals; safe to call often.
    static void registerMetaType();

    // Amount text of an operation ("1500,75") in kopecks.
    static quint64 convStringSummToMDE(QString str);
    // The same without its log lines.
    static qint64 kopecksOf(const QString &text);

    // A value from outside (a Contact document, the transfer database, the register's answer) as
    // it may stand in a task: every control character and the Unicode line and paragraph
    // separators become a blank, so that the value cannot start a line of its own; ";" becomes
    // ",", so that it cannot end a command early; "#" becomes "№", so that it cannot spell the
    // register's line-break token. Ordinary values come back unchanged.
    static QString taskValue(const QString &value);
    // The same rule per line of a multi-line text of the settings (the conditions), whose lines
    // are meant as the receipt's.
    static QStringList taskLines(const QString &text);
    // taskValue() escaped for the slip's HTML.
    static QString slipValue(const QString &value);

    // The longest value from outside a receipt shows, in characters.
    static constexpr int maxValueLength = 256;
    // The most tape lines a receipt's text block prints.
    static constexpr int maxTapeLines = 300;
    static const QString cutMark;
    // A value from outside cut to maxValueLength characters, the last of them the cut mark;
    // a shorter one comes back unchanged. Cut on whole characters.
    static QString bounded(const QString &value);
    // The first character of a name, whole even outside the Basic Multilingual Plane.
    static QString initial(const QString &name);
    // The number of characters of a text, a surrogate pair counting one.
    static int characters(const QString &text);

    // The text in pieces of width characters (never half of a surrogate pair) joined by the
    // line-break token.
    static QString wrapLine(const QString &text, int width);
    static QString fromWin1251(const QString &text);
    static QString transferTypeName(int type);

    // "pm;" + every line wrapped to the tape and followed by the line-break token + ";"; past
    // maxTapeLines the block ends with a line holding the cut mark.
    static QString textBlock(const QStringList &lines, int width);
    // Five blank lines printed before the paper is cut.
    static QString feedCommand();
    // "smde;name;price;1000;tax;0": one item of the open receipt, price in kopecks.
    static QString itemCommand(const QString &name, qint64 priceKop, int nalogNum);
    // "tmde;total;0;0;0;tax;0;0;0;": closes the receipt with its payment.
    static QString totalCommand(qint64 totalKop, int nalogNum);
    // A percentage of an amount in kopecks, exactly: the rate taken to six decimals (a
    // millionth of a percent), the product truncated toward zero, so no kopeck is lost to the
    // doubles and none is added by rounding the rate.
    static qint64 percentOfKopecks(double ratePercent, qint64 amountKop);
    // Receipt numbers as printf's "%g" prints them in the C locale: six significant digits,
    // trailing zeros dropped, a point, ties to even on the binary value; never the locale's.
    static QString number(double value);
    // An amount's text in roubles, by the one reading of Amount::read(); 0 when it cannot be
    // read.
    static double amountOf(const QString &text);
    // The one command of a slip task: the HTML as base64url without padding, then LF.
    static QString slipCommand(const QString &html);

    // The total of a receipt task in kopecks (its "tmde;" command); none for a task without one.
    static std::optional<qint64> totalOf(const QString &task);

    // Called with a composed task's folder and text just before the task is written; false
    // keeps the task from being written.
    using BeforeWrite = std::function<bool(const QString &folder, const QString &task)>;

    static const QLatin1String lineBreak;
};

Q_DECLARE_METATYPE(QProvider::transactionInfo)
