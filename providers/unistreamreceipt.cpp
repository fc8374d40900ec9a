/*
 * Turns one stored transfer into the register task and journal record of a sale, the same for a
 * return, and an HTML slip. Each path first copies the transfer with its texts bounded and put
 * through a rule (withTexts()). It then derives the money once (computeMoney()) and builds the
 * printed text from both. The journal record instead takes its names and texts from the stored
 * transfer. Printed figures come from doubles, while the item and total commands carry integer
 * kopecks.
 */
#include "providers/unistreamreceipt.h"

#include "providers/amount.h"
#include "providers/receipttext.h"
#include "providers/slipbuilder.h"
#include "providers/taskcommands.h"

#include <QDateTime>
#include <QDebug>

namespace {
// Money of one receipt. The texts keep the floating values; fiscal commands carry kopecks
// computed without the representation error of the doubles.
struct Money
{
    double agent = 0.0;
    double total = 0.0;
    // These are the kopecks of each item. An amount or commission that cannot be read counts as 0
    // here.
    qint64 amountKop = 0;
    qint64 commissionKop = 0;
    qint64 agentKop = 0;
    // The amount as read once, the total the register is given (none past 64 bits or for an
    // amount that cannot be read), and what keeps the receipt from printing by itself.
    Amount::Reading amount;
    qint64 sumKop = 0; // the total command's kopecks: 0 past 64 bits
    std::optional<qint64> totalKop;
    Amount::Problem problem = Amount::Problem::None;
};

Money computeMoney(const Transfer &t, const SettingsStore::Values &s)
{
    // For example, with amount 1000.00, commission 15.00, rate 1.5 and printComissionOnFR set,
    // agent = 1.5 * 1000.00 / 100 = 15.00 and total = 1030.00. With the setting off, agent and
    // agentKop stay 0 and total is 1015.00.
    Money m;
    m.amount = t.amountNull ? Amount::Reading() : Amount::ofDouble(t.amount);
    // A commission is read the same way; one that cannot be read is none.
    const Amount::Reading commission = Amount::ofDouble(t.commission);
    m.amountKop = m.amount.kopecksOrZero();
    m.commissionKop = commission.kopecksOrZero();
    // The doubles start from the kopecks rather than t.amount, so a null or unreadable amount
    // prints as 0.
    const double amount = double(m.amountKop) / 100.0;
    const double rate = s.comission;
    if (s.printComissionOnFR) {
        m.agent = rate * amount / 100;
        m.agentKop = Amount::percentOfKopecks(rate, m.amountKop);
    }
    m.total = amount + double(m.commissionKop) / 100.0 + m.agent;

    // The register's total is summed in kopecks, and Amount::sum is applied at each step. Past 64
    // bits, sumKop falls to 0 and totalKop stays empty.
    std::optional<qint64> total = Amount::sum(m.amountKop, m.commissionKop);
    if (total)
        total = Amount::sum(*total, m.agentKop);
    m.sumKop = total.value_or(0);
    // totalKop is kept only when the amount and the commission were both read, so the record never
    // shows a total built on a 0 taken for an unreadable value.
    if (m.amount.kopecks && commission.kopecks && total)
        m.totalKop = total;
    m.problem = m.amount.problem;
    // An overflowing sum, or a commission refused as past range, marks the receipt past range.
    // After that, both the amount and the whole total are checked against the sale limit from the
    // settings, each result merged in through Amount::worse.
    if (!total || (!commission.kopecks && commission.problem == Amount::Problem::PastRange))
        m.problem = Amount::worse(m.problem, Amount::Problem::PastRange);
    const qint64 limit = Amount::limitOf(s.amountLimit);
    m.problem = Amount::worse(m.problem, Amount::ofSale(m.amountKop, limit));
    m.problem = Amount::worse(m.problem, Amount::ofSale(total.value_or(0), limit));
    return m;
}

// The transfer with every text read from the database cut to what a receipt holds and put
// through one rule: taskValue() for a receipt, slipValue() for the slip.
Transfer withTexts(Transfer t, QString (*rule)(const QString &))
{
    // t is taken by value, so the caller's stored transfer is untouched. Only these twelve texts
    // change; the numeric fields that computeMoney() reads are not among them.
    for (QString *text :
         {&t.amountText, &t.commissionText, &t.currency, &t.countryFrom, &t.senderFirstName,
          &t.senderMiddleName, &t.senderLastName, &t.countryTo, &t.receiverFirstName,
          &t.receiverMiddleName, &t.receiverLastName, &t.alterControl})
        *text = rule(ReceiptText::bounded(*text));
    return t;
}

int tapeWidth(const SettingsStore::Values &s)
{
    // This is the line width given to textBlock(): the wider one when wideType is set.
    return s.wideType ? 55 : 34;
}

QString dateText(const Transfer &t)
{
    return t.transferDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QString fullName(const QString &last, const QString &first, const QString &middle)
{
    // Parts are joined with single spaces even when empty, so a missing middle name leaves a
    // trailing space.
    return last + QLatin1Char(' ') + first + QLatin1Char(' ') + middle;
}

QString sender(const Transfer &t)
{
    return fullName(t.senderLastName, t.senderFirstName, t.senderMiddleName);
}

QString receiver(const Transfer &t)
{
    return fullName(t.receiverLastName, t.receiverFirstName, t.receiverMiddleName);
}

QString initials(const QString &first, const QString &middle)
{
    return ReceiptText::initial(first) + QLatin1Char(' ') + ReceiptText::initial(middle);
}

// The journal keeps the transfer's texts as they came; t is the transfer as stored.
TransactionInfo recordOf(const Transfer &t, const QString &command, const Money &m,
                         const QString &fio)
{
    TransactionInfo r;
    r.command = command;
    r.tr_id = static_cast<quint64>(static_cast<qint64>(t.id));
    // summa is the double total, which includes the agent's commission only when the settings put
    // it on the register.
    r.summa = m.total;
    r.amountText = t.amountNull ? QString() : m.amount.text;
    r.amountKop = m.amount.kopecks;
    r.totalKop = m.totalKop;
    r.amountProblem = m.problem;
    r.fio_from_to = fio;
    r.alter_control = t.alterControl;
    // Only the transfer's date is stored, so the record's time is midnight.
    r.datetime = QDateTime(t.transferDate(), QTime(0, 0));
    r.provider = QStringLiteral("Unistream");
    r.operation = ReceiptText::transferTypeName(t.type);
    return r;
}

// The text of a sale or a return receipt, the conditions last.
QStringList receiptLines(const QString &title, const Transfer &t, const Money &m,
                         const SettingsStore::Values &s)
{
    const QString &currency = t.currency;
    // Title and number share the first line. The closing empty string leaves a blank line before
    // the conditions that taskLines() adds from the settings.
    QStringList lines {title + QString::number(t.id),
                       QStringLiteral("Дата перевода:"),
                       QLatin1Char(' ') + dateText(t),
                       QStringLiteral("Сумма денежного перевода:"),
                       QLatin1Char(' ') + t.amountText + currency,
                       QStringLiteral("Комиссия за перевод:"),
                       QLatin1Char(' ') + t.commissionText + QLatin1Char(' ') + currency,
                       QStringLiteral("Комиссия агента:"),
                       QLatin1Char(' ') + Amount::number(m.agent) + QLatin1Char(' ') + currency,
                       QStringLiteral("ИТОГО: ") + Amount::number(m.total) + QLatin1Char(' ')
                               + currency,
                       QStringLiteral("ОПЕРАЦИЯ:"),
                       QLatin1Char(' ') + ReceiptText::transferTypeName(t.type),
                       QStringLiteral("СТРАНА: ") + t.countryFrom,
                       QStringLiteral("Отправитель:"),
                       QLatin1Char(' ') + sender(t),
                       QStringLiteral("Получатель:"),
                       QLatin1Char(' ') + receiver(t),
                       QStringLiteral("РЕГИОН ПОЛУЧЕНИЯ:"),
                       QLatin1Char(' ') + t.countryTo,
                       QStringLiteral("КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:"),
                       QLatin1Char(' ') + t.alterControl,
                       QStringLiteral("СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ"),
                       QString()};
    lines << TaskCommands::taskLines(s.yslovia);
    return lines;
}
} // namespace

TransactionInfo UnistreamReceipt::sale(const Transfer &stored, const SettingsStore::Values &s,
                                       bool isFiskal)
{
    // computeMoney() gets the filtered copy but reads only its numbers, which withTexts() leaves
    // as stored.
    const Transfer t = withTexts(stored, &TaskCommands::taskValue);
    const Money m = computeMoney(t, s);
    const QString block = TaskCommands::textBlock(
            receiptLines(QStringLiteral("КАССОВЫЙ ЧЕК № "), t, m, s), tapeWidth(s));
    qDebug() << block;

    QStringList commands {block};
    if (isFiskal) {
        // A fiscal sale opens the check and adds one item per charge, then the total of the same
        // kopecks, then asks for the fiscal mark. The agent's item appears only when the settings
        // put it on the register; otherwise m.agentKop is 0 and the total leaves it out.
        commands << QStringLiteral("b;0;;")
                 << TaskCommands::itemCommand(QStringLiteral("Денежный перевод"), m.amountKop,
                                              s.nalogNum)
                 << TaskCommands::itemCommand(QStringLiteral("Комиссия за денежный перевод"),
                                              m.commissionKop, s.nalogNum);
        if (s.printComissionOnFR)
            commands << TaskCommands::itemCommand(QStringLiteral("Комиссия агента"), m.agentKop,
                                                  s.nalogNum);
        commands << TaskCommands::totalCommand(m.sumKop, s.nalogNum) << QStringLiteral("cut_check;")
                 << QStringLiteral("d;") << QStringLiteral("get_fiscal_mark;0;");
    } else {
        // Without a fiscal receipt, the text block is fed out and cut, with no items or total.
        commands << TaskCommands::feedCommand() << QStringLiteral("cut_check;");
    }

    // QString::arg() with several strings fills %1 to %6 in order, so this gives "Last F M (from)
    // -> Last2 F M (to)". The names and countries come from the stored transfer, not the filtered
    // copy.
    const QString fio
            = QStringLiteral("%1 %2 (%5) -> %3 %4 (%6)")
                      .arg(stored.senderLastName,
                           initials(stored.senderFirstName, stored.senderMiddleName),
                           stored.receiverLastName,
                           initials(stored.receiverFirstName, stored.receiverMiddleName),
                           stored.countryFrom, stored.countryTo);
    return recordOf(stored, commands.join(QLatin1Char('\n')), m, fio);
}

TransactionInfo UnistreamReceipt::returnSale(const Transfer &stored, const SettingsStore::Values &s)
{
    const Transfer t = withTexts(stored, &TaskCommands::taskValue);
    const Money m = computeMoney(t, s);
    const int tax = s.nalogNum;
    // Unlike sale(), the return always lists the agent's item, at 0 kopecks when the settings keep
    // it off the register. It also feeds the paper before cutting.
    const QStringList commands {
            TaskCommands::textBlock(
                    receiptLines(QStringLiteral("КАССОВЫЙ ЧЕК ВОЗВРАТА № "), t, m, s),
                    tapeWidth(s)),
            QStringLiteral("b;1;;"),
            TaskCommands::itemCommand(QStringLiteral("Денежный перевод"), m.amountKop, tax),
            TaskCommands::itemCommand(QStringLiteral("Комиссия за денежный перевод"),
                                      m.commissionKop, tax),
            TaskCommands::itemCommand(QStringLiteral("Комиссия агента"), m.agentKop, tax),
            TaskCommands::totalCommand(m.sumKop, tax),
            TaskCommands::feedCommand(),
            QStringLiteral("cut_check;"),
            QStringLiteral("d;"),
            QStringLiteral("get_fiscal_mark;0;")};

    // The return's record names the two parties without their countries.
    const QString fio = QStringLiteral("%1 %2 -> %3 %4")
                                .arg(stored.senderLastName,
                                     initials(stored.senderFirstName, stored.senderMiddleName),
                                     stored.receiverLastName,
                                     initials(stored.receiverFirstName,
                                              stored.receiverMiddleName));
    return recordOf(stored, commands.join(QLatin1Char('\n')), m, fio);
}

QString UnistreamReceipt::slipHtml(const Transfer &stored, const SettingsStore::Values &s,
                                   const QString &fMark, const QString &fNum)
{
    const Transfer t = withTexts(stored, &TaskCommands::slipValue);
    // The slip always shows the agent's commission.
    SettingsStore::Values withAgent = s;
    // Forcing the flag on a copy makes m.agent the percentage of the amount even when the receipt
    // leaves it out, so the slip's total can exceed the register's then. The caller's settings
    // stay as they are. The conditions and fiscal data below read them, not the copy.
    withAgent.printComissionOnFR = true;
    const Money m = computeMoney(t, withAgent);
    const QString &currency = t.currency;

    SlipBuilder slip;
    slip.title(QStringLiteral("<b>КАССОВЫЙ ЧЕК №") + QString::number(t.id)
               + QStringLiteral("</b>"));
    slip.row(10, {QStringLiteral("<b>Дата перевода:</b>")});
    slip.row(10, {QLatin1Char(' ') + dateText(t)});
    slip.row(10, {QStringLiteral("<b>Сумма перевода:</b>")});
    slip.row(10, {QLatin1Char(' ') + t.amountText + currency});
    slip.row(10, {QStringLiteral("<b>Комиссия системы:</b>")});
    slip.row(10, {QLatin1Char(' ') + t.commissionText + QLatin1Char(' ') + currency});
    slip.row(10, {QStringLiteral("<b>Комиссия агента:</b>")});
    slip.row(10, {QLatin1Char(' ') + Amount::number(m.agent) + QLatin1Char(' ') + currency});
    slip.row(12,
             {QStringLiteral("<b>ИТОГО:</b> ") + Amount::number(m.total) + QLatin1Char(' ')
              + currency});
    slip.row(10, {QStringLiteral("<b>ОПЕРАЦИЯ:</b>")});
    slip.row(10, {QLatin1Char(' ') + ReceiptText::transferTypeName(t.type)});
    slip.row(10, {QStringLiteral("<b>СТРАНА:</b> ") + t.countryFrom});
    slip.row(10, {QStringLiteral("<b>ОТПРАВИТЕЛЬ:</b>")});
    slip.row(10, {QLatin1Char(' ') + sender(t)});
    slip.row(10, {QStringLiteral("<b>ПОЛУЧАТЕЛЬ:</b>")});
    slip.row(10, {QLatin1Char(' ') + receiver(t)});
    slip.row(10, {QStringLiteral("<b>РЕГИОН ПОЛУЧЕНИЯ:</b>")});
    slip.row(10, {QLatin1Char(' ') + t.countryTo + QStringLiteral("</font>")});
    slip.centred(11, {QStringLiteral("<b>КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:</b>")});
    slip.centred(14, {QStringLiteral("<b> ") + t.alterControl + QStringLiteral("</b>")});
    slip.centred(8, {QStringLiteral("СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ")});
    slip.conditions(s.yslovia);
    // The register's answer is outside text too.
    slip.fiscalData(s, ReceiptText::bounded(fMark), ReceiptText::bounded(fNum));
    return slip.html();
}
