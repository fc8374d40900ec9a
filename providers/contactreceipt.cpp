/*
 * Turns a Contact transfer's RESPONSE document into register task lines, an HTML slip, and a
 * journal record with its sale check. The amounts are read once with Amount::read and the
 * register's kopecks are derived in fiscalMoney. This way the printed text, the register's lines
 * and the journal's problem code share one reading. open() comes first: the other methods take the
 * root element it returns.
 */
#include "providers/contactreceipt.h"

#include "base/inputlimits.h"
#include "base/xmlcontent.h"
#include "providers/amount.h"
#include "providers/receipttext.h"
#include "providers/slipbuilder.h"
#include "providers/taskcommands.h"

#include <QDate>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>

// Used as prefixes of the log lines written while a receipt or a slip is built.
const char *const ContactReceipt::saleSignature
        = "void QContactProvider::printSaleCheck(QString, bool, bool, QString)";
const char *const ContactReceipt::slipSignature
        = "void QContactProvider::printSlipSaleCheck(QString, QString, QString, QString)";

namespace {
// A missing element gives a null QVariant from value(), so its text here is empty.
QString text(const QDomElement &root, const char *key)
{
    return ContactReceipt::value(root, QString::fromLatin1(key)).toString();
}

// The lenient conversion with its log lines: text it cannot read gives 0, never a failure.
qint64 kopecks(const QString &amount)
{
    return static_cast<qint64>(Amount::convStringSummToMDE(amount));
}

// Everything the receipt and the slip show, read once from the document.
struct Receipt
{
    QString reference;
    QString date;
    QString currency;
    QString rateText; // as printed; the rate itself is read from the document's text
    QString clCurrency;
    QString reason;
    QString pickupPointName;
    QString additionalInfo;
    QString sender;
    QString sendCountry;
    QString receiver;
    QString pickupCountry;
    QString id;
    QString amountText;
    QString feeText;
    // The one reading of each amount: the text, the journal and the register's lines take it.
    Amount::Reading amountRead;
    Amount::Reading feeRead;
    double amount = 0.0;
    double fee = 0.0;
    double agent = 0.0;
    double total = 0.0;
    qint64 rate = 0;

    // rate is in hundredths, so 100 is a rate of one and is left out like a missing rate. Example:
    // "0,5" reads as 50 and is shown.
    bool showRate() const { return !rateText.isEmpty() && rate != 100; }
};

// An element's text as it may stand in a task, cut to what a receipt holds.
QString taskText(const QDomElement &root, const char *key)
{
    // Every shown text passes through bounded and then taskValue. The amount and fee texts stay
    // raw, since they are read as numbers rather than printed.
    return TaskCommands::taskValue(ReceiptText::bounded(text(root, key)));
}

Receipt readReceipt(const QDomElement &root, const SettingsStore::Values &settings,
                    const char *signature)
{
    Receipt r;
    r.reference = taskText(root, "trnReference");
    r.amountText = text(root, "trnAmount");
    r.feeText = text(root, "RsbFeesLocal");
    r.currency = taskText(root, "trnCurrency");
    // A date not in yyyyMMdd form leaves r.date empty, and the label is printed with nothing after
    // it.
    const QDate date = QDate::fromString(text(root, "trnDate"), QStringLiteral("yyyyMMdd"));
    if (date.isValid())
        r.date = date.toString(QStringLiteral("dd.MM.yyyy"));
    const QString rate = text(root, "trnRate");
    r.rateText = TaskCommands::taskValue(ReceiptText::bounded(rate));
    r.clCurrency = taskText(root, "trnClCurrency");
    r.reason = taskText(root, "trnReason");
    r.pickupPointName = taskText(root, "trnPickupPointName");
    r.additionalInfo = taskText(root, "trnAdditionalInfo");
    // The leading and separating spaces stay even when a name part is missing.
    r.sender = QStringLiteral(" %1 %2 %3")
                       .arg(taskText(root, "sName"), taskText(root, "sLastName"),
                            taskText(root, "sSurName"));
    r.sendCountry = taskText(root, "trnSendPointCountry");
    r.receiver = QStringLiteral(" %1 %2 %3")
                         .arg(taskText(root, "bName"), taskText(root, "bLastName"),
                              taskText(root, "bSurName"));
    r.pickupCountry = taskText(root, "trnPickupPointCountry");
    r.id = taskText(root, "ID");

    r.amountRead = Amount::read(r.amountText);
    r.feeRead = Amount::read(r.feeText);
    // An unreadable or past-range amount counts as 0 here; its problem travels in amountRead to
    // fiscalMoney and the journal.
    r.amount = double(r.amountRead.kopecksOrZero()) / 100.0;
    r.fee = double(r.feeRead.kopecksOrZero()) / 100.0;
    // The text's agent commission is a double percentage of the unscaled amount. The register's
    // commission line gets its exact figure from percentOfKopecks in fiscalMoney.
    if (settings.printComissionOnFRContact)
        r.agent = settings.comissionContact * r.amount / 100.0;
    r.total = r.amount + r.fee + r.agent;
    qDebug() << signature << "Rate Int=" << rate.toInt();
    // The rate in hundredths by the lenient rule: "1.25" gives 125, and an unreadable rate gives
    // 0.
    r.rate = kopecks(rate);
    return r;
}

// The kopecks of a fiscal receipt, from the one reading of its amounts, and what keeps it from
// printing by itself. A value past 64 bits is none and counts as 0.
struct Money
{
    qint64 a = 0; // the operation, in the local currency
    qint64 f = 0; // the fee
    qint64 c = 0; // the agent's commission
    qint64 total = 0;
    bool inRange = true;
    Amount::Problem problem = Amount::Problem::None;
};

// The commission is taken on the amount as read, before any rate. The three parts are then scaled
// one by one, each truncated. Example: 1500.75 (150075) at rate "0,5" (50) gives a = 75037,
// dropping the half kopeck. Any part past 64 bits clears inRange and counts as 0.
Money fiscalMoney(const Receipt &r, const SettingsStore::Values &s, bool log)
{
    Money m;
    m.a = r.amountRead.kopecksOrZero();
    m.f = r.feeRead.kopecksOrZero();
    m.c = Amount::percentOfKopecks(s.comissionContact, m.a);
    // Only an empty rate text skips scaling. A rate that reads as 0 scales every part to 0, which
    // ofSale turns into NotPositive unless the reading already had an earlier problem.
    if (!r.rateText.isEmpty()) {
        const qint64 k = m.a;
        const std::optional<qint64> a = Amount::scaled(m.a, r.rate);
        const std::optional<qint64> f = Amount::scaled(m.f, r.rate);
        const std::optional<qint64> c = Amount::scaled(m.c, r.rate);
        m.inRange = a && f && c;
        m.a = a.value_or(0);
        m.f = f.value_or(0);
        m.c = c.value_or(0);
        if (log) {
            qDebug() << ContactReceipt::saleSignature << "k=" << k << " rate=" << r.rate
                     << " k * rate / 100.0= " << double(m.a);
        }
    }
    std::optional<qint64> total = Amount::sum(m.a, m.f);
    // The commission joins the total only when it is printed, matching the item lines sale()
    // emits.
    if (total && s.printComissionOnFRContact)
        total = Amount::sum(*total, m.c);
    m.inRange = m.inRange && total;
    m.total = total.value_or(0);

    // Problems fold through Amount::worse, so the earliest in Problem's order wins: an unreadable
    // amount outranks a total over the limit. A plainly written zero ends as NotPositive.
    m.problem = r.amountRead.problem;
    if (!m.inRange)
        m.problem = Amount::worse(m.problem, Amount::Problem::PastRange);
    // Both the operation alone and the whole total must lie in (0, limit]. A fee or a commission
    // can push a sale that was under the limit over it.
    const qint64 limit = Amount::limitOf(s.amountLimit);
    m.problem = Amount::worse(m.problem, Amount::ofSale(m.a, limit));
    m.problem = Amount::worse(m.problem, Amount::ofSale(m.total, limit));
    return m;
}

// The texts of a receipt escaped for the slip's HTML.
Receipt forSlip(Receipt r)
{
    // The receipt is taken by value and every shown text is escaped. The amount and fee texts are
    // left alone, since the slip shows them only through Amount::number.
    for (QString *text : {&r.reference, &r.date, &r.currency, &r.rateText, &r.clCurrency, &r.reason,
                          &r.pickupPointName, &r.additionalInfo, &r.sender, &r.sendCountry,
                          &r.receiver, &r.pickupCountry, &r.id})
        *text = text->toHtmlEscaped();
    return r;
}
} // namespace

std::optional<QDomElement> ContactReceipt::open(const QString &xml, const char *signature)
{
    // The journal's text came from a file that passed the limits; one kept by an older version
    // may not have.
    const InputLimits::Refusal refusal = InputLimits::ofXml(xml);
    if (refusal != InputLimits::Refusal::None) {
        qCritical() << signature << "Документ КОНТАКТ не разобран:" << InputLimits::reason(refusal);
        return std::nullopt;
    }
    QDomDocument doc;
    if (!XmlContent::parse(doc, xml)) {
        qCritical() << signature << "Неправильный формат XML";
        return std::nullopt;
    }
    // The element keeps its document alive.
    const QDomElement root = doc.documentElement();
    // The root's name is compared without regard to case. Any other root is refused with a log
    // line, like each failure above.
    if (root.tagName().compare(QLatin1String("RESPONSE"), Qt::CaseInsensitive) != 0) {
        qCritical() << signature << "Заголовок RESPONSE не найден";
        return std::nullopt;
    }
    return root;
}

QVariant ContactReceipt::value(const QDomElement &element, const QString &key)
{
    // Looks only at the first direct child of that name. A missing one is logged at critical level
    // and gives a null QVariant, which reads as empty text.
    const QDomElement child = element.firstChildElement(key);
    if (child.isNull()) {
        qCritical() << "QVariant QContactProvider::getValue(QDomElement, QString)"
                    << "Указанный key=" << key << " в представленном XML не найден";
        return QVariant();
    }
    const QString value = child.text();
    qDebug() << "QVariant QContactProvider::getValue(QDomElement, QString)"
             << "Value(" << key << ")=" << value;
    return QVariant(value);
}

TransactionInfo ContactReceipt::record(const QDomElement &root, const QString &document)
{
    TransactionInfo info;
    info.provider = QStringLiteral("Contact");
    info.operation = text(root, "trnReason");
    // toInt() gives 0 for a reference that is not a 32-bit integer; the full text is kept in
    // alter_control beside it.
    info.tr_id = static_cast<quint64>(static_cast<qint64>(text(root, "trnReference").toInt()));
    info.alter_control = text(root, "trnReference");
    const QString bCountry = text(root, "bCountry");
    const QString sCountry = text(root, "sCountry");
    info.countries = QStringLiteral("%1 -> %2").arg(sCountry, bCountry);
    const QDate date = QDate::fromString(text(root, "trnDate"), QStringLiteral("yyyyMMdd"));
    // An unparsable date leaves datetime unset.
    if (date.isValid())
        info.datetime = QDateTime(date, QTime(0, 0));
    const QString bLastName = text(root, "bLastName");
    const QString bName = text(root, "bName");
    const QString sLastName = text(root, "sLastName");
    const QString sName = text(root, "sName");
    // Sender first, then receiver, each as first name followed by the last name passed through
    // ReceiptText::initial.
    info.fio_from_to = QStringLiteral("%1 %2 -> %3 %4")
                               .arg(sName, ReceiptText::initial(sLastName), bName,
                                    ReceiptText::initial(bLastName));
    // Read with Amount::read, so the record carries the reading's problem code beside its kopecks
    // rather than a bare 0.
    const Amount::Reading amount = Amount::read(text(root, "trnAmount"));
    info.summa = double(amount.kopecksOrZero()) / 100.0;
    info.amountText = amount.text;
    info.amountKop = amount.kopecks;
    info.amountProblem = amount.problem;
    info.command = document;
    return info;
}

// Fills the journal's amount fields from the same fiscalMoney the printed sale uses. It builds no
// texts and logs nothing: only the amount, fee and rate elements are read.
void ContactReceipt::checkSale(const QDomElement &root, const SettingsStore::Values &s,
                               TransactionInfo *info)
{
    // Read without a log line: the receipt logs its elements when it is printed.
    const auto element = [&root](const char *key) {
        return root.firstChildElement(QString::fromLatin1(key)).text();
    };
    Receipt r;
    r.amountText = element("trnAmount");
    r.feeText = element("RsbFeesLocal");
    r.amountRead = Amount::read(r.amountText);
    r.feeRead = Amount::read(r.feeText);
    // The raw rate text only tells an empty rate from a present one. Its value comes from
    // kopecksOf, the same lenient rule readReceipt applies with logging.
    const QString rate = element("trnRate");
    r.rateText = rate;
    r.rate = Amount::kopecksOf(rate);
    const Money m = fiscalMoney(r, s, false);
    info->amountText = r.amountText;
    info->amountKop = r.amountRead.kopecks;
    // No total is recorded when the amount cannot be read or any figure ran past 64 bits, even
    // though m.total then holds 0.
    info->totalKop
            = r.amountRead.kopecks && m.inRange ? std::optional<qint64>(m.total) : std::nullopt;
    info->amountProblem = m.problem;
}

QString ContactReceipt::sale(const QDomElement &root, const SettingsStore::Values &s, bool isFiskal,
                             bool isReturn)
{
    // Characters per line of the text block: 55 when wideType is set, otherwise 32.
    const int width = s.wideType ? 55 : 32;
    const Receipt r = readReceipt(root, s, saleSignature);

    QStringList lines;
    lines << QStringLiteral("КАССОВЫЙ ЧЕК № %1").arg(r.reference);
    if (isReturn)
        lines << QStringLiteral("ВОЗВРАТА ПРОДАЖИ");
    lines << QStringLiteral("Дата:") << QStringLiteral(" %1").arg(r.date);
    lines << QStringLiteral("Сумма пополнения счета:")
          << QStringLiteral(" %1 %2").arg(Amount::number(r.amount), r.currency);
    // The fee line is left out when the fee reads as 0, which includes a fee that cannot be read.
    if (r.fee != 0) {
        lines << QStringLiteral("Комиссия за перевод:")
              << QStringLiteral(" %1 %2").arg(Amount::number(r.fee), r.currency);
    }
    if (s.printComissionOnFRContact) {
        lines << QStringLiteral("Комиссия агента:")
              << QStringLiteral(" %1 %2").arg(Amount::number(r.agent), r.currency);
    }
    lines << QStringLiteral("ИТОГО: %1 %2").arg(Amount::number(r.total), r.currency);
    if (r.showRate())
        lines << QStringLiteral("КУРС ВАЛЮТЫ ПЛАТЕЖА: %1%2").arg(r.rateText, r.clCurrency);
    lines << QStringLiteral("ОПЕРАЦИЯ:") << QStringLiteral(" %1").arg(r.reason);
    if (!r.pickupPointName.isEmpty())
        lines << QStringLiteral("ПЛАТЕЖ:") << QStringLiteral(" %1").arg(r.pickupPointName);
    if (!r.additionalInfo.isEmpty()) {
        lines << QStringLiteral("НАЗНАЧЕНИЕ ПЛАТЕЖА:")
              << QStringLiteral(" %1").arg(r.additionalInfo);
    }
    lines << QStringLiteral("ОТПРАВИТЕЛЬ:") << r.sender;
    if (!r.sendCountry.isEmpty())
        lines << QStringLiteral("СТРАНА: %1").arg(r.sendCountry);
    lines << QStringLiteral("ПОЛУЧАТЕЛЬ:") << r.receiver;
    if (!r.pickupCountry.isEmpty())
        lines << QStringLiteral("СТРАНА:") << QStringLiteral(" %1").arg(r.pickupCountry);
    if (!r.id.isEmpty()) {
        lines << QString() << QStringLiteral("КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:")
              << QStringLiteral(" %1").arg(r.id) << QStringLiteral("СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ")
              << QString();
    }
    // The conditions text from the settings closes the block.
    lines << TaskCommands::taskLines(s.ysloviaContact);

    const QString block = TaskCommands::textBlock(lines, width);
    QStringList commands {block};
    // A non-fiscal receipt is only fed and cut; a fiscal one is cut after the register's lines
    // below.
    if (!isFiskal)
        commands << TaskCommands::feedCommand() << QStringLiteral("cut_check;");
    qCritical() << block;

    if (isFiskal) {
        // The conversion's own lines, as support knows them from the log; the kopecks are the
        // reading's, which the text above shows.
        kopecks(r.amountText);
        kopecks(r.feeText);
        const Money m = fiscalMoney(r, s, true);
        const int tax = s.nalogNumContact;
        // The opening command is "b;1;;" when isReturn and "b;0;;" otherwise. Every item and the
        // total carry the same tax number, nalogNumContact.
        commands << (isReturn ? QStringLiteral("b;1;;") : QStringLiteral("b;0;;"));
        commands << TaskCommands::itemCommand(QStringLiteral("Пополнение счета"), m.a, tax);
        // The fee item appears only for a nonzero scaled fee, while the commission item follows
        // the setting even at 0. So the items always add up to m.total.
        if (m.f != 0)
            commands << TaskCommands::itemCommand(QStringLiteral("Комиссия системы за услугу"), m.f,
                                                  tax);
        if (s.printComissionOnFRContact)
            commands << TaskCommands::itemCommand(QStringLiteral("Комиссия агента"), m.c, tax);
        commands << TaskCommands::totalCommand(m.total, tax);
        commands << QStringLiteral("cut_check;") << QStringLiteral("d;")
                 << QStringLiteral("get_fiscal_mark;0;");
    }

    // The text block and the commands are joined one per line into a single task.
    return commands.join(QLatin1Char('\n'));
}

QString ContactReceipt::slipHtml(const QDomElement &root, const SettingsStore::Values &s,
                                 const QString &fMark, const QString &fNum)
{
    // The same reading as sale(), escaped for HTML, so the slip shows the same figures as the
    // printed receipt.
    const Receipt r = forSlip(readReceipt(root, s, slipSignature));

    SlipBuilder slip;
    slip.title(QStringLiteral("<b>КАССОВЫЙ ЧЕК № %1</b>").arg(r.reference));
    slip.row(10, {QStringLiteral("Дата:"), QStringLiteral(" %1").arg(r.date)});
    slip.row(10,
             {QStringLiteral("Сумма пополнения счета:"),
              QStringLiteral(" %1 %2").arg(Amount::number(r.amount), r.currency)});
    if (r.fee != 0) {
        slip.row(10,
                 {QStringLiteral("Комиссия за перевод:"),
                  QStringLiteral(" %1 %2").arg(Amount::number(r.fee), r.currency)});
    }
    if (s.printComissionOnFRContact) {
        slip.row(10,
                 {QStringLiteral("Комиссия агента:"),
                  QStringLiteral(" %1 %2").arg(Amount::number(r.agent), r.currency)});
    }
    slip.row(10, {QStringLiteral("ИТОГО: %1 %2").arg(Amount::number(r.total), r.currency)});
    if (r.showRate())
        slip.row(10, {QStringLiteral("КУРС ВАЛЮТЫ ПЛАТЕЖА: %1%2").arg(r.rateText, r.clCurrency)});
    slip.row(10, {QStringLiteral("ОПЕРАЦИЯ:"), QStringLiteral(" %1").arg(r.reason)});
    if (!r.pickupPointName.isEmpty())
        slip.row(10, {QStringLiteral("ПЛАТЕЖ:"), QStringLiteral(" %1").arg(r.pickupPointName)});
    if (!r.additionalInfo.isEmpty()) {
        slip.row(10,
                 {QStringLiteral("НАЗНАЧЕНИЕ ПЛАТЕЖА:"),
                  QStringLiteral(" %1").arg(r.additionalInfo)});
    }
    slip.row(10, {QStringLiteral("ОТПРАВИТЕЛЬ:"), r.sender});
    if (!r.sendCountry.isEmpty())
        slip.row(10, {QStringLiteral("СТРАНА: %1").arg(r.sendCountry)});
    slip.row(10, {QStringLiteral("ПОЛУЧАТЕЛЬ:"), r.receiver});
    if (!r.pickupCountry.isEmpty())
        slip.row(10, {QStringLiteral("СТРАНА:"), QStringLiteral(" %1").arg(r.pickupCountry)});
    if (!r.id.isEmpty()) {
        slip.centred(11, {QStringLiteral("<b>КОНТРОЛЬНЫЙ НОМЕР ПЕРЕВОДА:</b>")});
        slip.centred(14, {QStringLiteral("<b>%1</b>").arg(r.id)});
        slip.centred(11, {QStringLiteral("СООБЩИТЕ ЭТОТ НОМЕР ПОЛУЧАТЕЛЮ")});
    }
    // The conditions text follows the transfer rows, and the register's fiscal data closes the
    // slip.
    slip.conditions(s.ysloviaContact);
    // The register's answer is outside text too.
    slip.fiscalData(s, ReceiptText::bounded(fMark), ReceiptText::bounded(fNum));

    return slip.html();
}
