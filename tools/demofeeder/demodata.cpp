/*
 * Builds demo transfers and Contact operations from fixed tables of eleven sender and receiver
 * pairs and eight countries with their pickup points. Each field is chosen by arithmetic on the id
 * or reference, so the same number and date give the same operation. addReferenceData() must be
 * run on a database before transfer() rows go in, since their currencies, banks and cashiers refer
 * to its ids. Contact operations become XML text, encoded to Windows-1251 and written through a
 * temporary file that is renamed when complete.
 */
#include "demodata.h"

#include <QDebug>
#include <QDir>
#include <QSaveFile>
#include <QTextCodec>

namespace {
// A name in three parts; senders[k] and receivers[k] are one family, both picked with the same
// index.
struct Person
{
    const char *last;
    const char *first;
    const char *middle;
};

// Senders work in Russia; receivers are their families at home.
const Person senders[] = {
    {"Каримов", "Бахтияр", "Рустамович"},   {"Асанов", "Нурлан", "Асанович"},
    {"Назарова", "Гульнара", "Ильхомовна"}, {"Саргсян", "Арам", "Ваганович"},
    {"Иванов", "Иван", "Иванович"},         {"Рахимов", "Фаррух", "Шухратович"},
    {"Беридзе", "Нино", "Гивиевна"},        {"Петрова", "Ольга", "Сергеевна"},
    {"Жумабеков", "Ерлан", "Болатович"},    {"Чебан", "Ион", "Васильевич"},
    {"Сидоров", "Алексей", "Петрович"},
};
const Person receivers[] = {
    {"Каримова", "Дилноза", "Бахтияровна"}, {"Асанова", "Айгуль", "Маратовна"},
    {"Назаров", "Ильхом", "Турсунович"},    {"Саргсян", "Анаит", "Арамовна"},
    {"Иванова", "Мария", "Петровна"},       {"Рахимова", "Зарина", "Фарруховна"},
    {"Беридзе", "Георгий", "Нодарович"},    {"Петров", "Пётр", "Ильич"},
    {"Жумабекова", "Сауле", "Ерлановна"},   {"Чебан", "Мария", "Ионовна"},
    {"Сидорова", "Анна", "Алексеевна"},
};
// Taken from senders alone; receivers and homeCountry are indexed with the same number, so the
// three tables must keep the same length.
const int peopleCount = int(sizeof(senders) / sizeof(senders[0]));

// Country ids of addReferenceData(), in the order the people above live.
const int homeCountry[] = {4, 2, 3, 5, 1, 4, 6, 1, 7, 8, 1};

// Entry c-1 is country id c in addReferenceData(); homeCountry values 1 to 8 index this table,
// contactCountries and pickupPoints the same way.
const char *const countries[] = {"РОССИЯ",  "КИРГИЗИЯ", "ТАДЖИКИСТАН", "УЗБЕКИСТАН",
                                 "АРМЕНИЯ", "ГРУЗИЯ",   "КАЗАХСТАН",   "МОЛДОВА"};
const int countryCount = int(sizeof(countries) / sizeof(countries[0]));

// The same countries as the Contact operator program spells them.
const char *const contactCountries[] = {"Россия",  "Киргизия", "Таджикистан", "Узбекистан",
                                        "Армения", "Грузия",   "Казахстан",   "Молдова"};

// One pickup point per country, in the countries' order, chosen by home country.
const char *const pickupPoints[] = {"Банк Восток", "Оптима Банк", "Банк Эсхата",
                                    "Агробанк",    "Ардшинбанк",  "Банк Грузии",
                                    "Халык Банк",  "Мобиаслбанк"};

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Kopecks as roubles with two decimals; e.g. 150005 gives "1500.05" and 700 gives "7.00".
QString money(qint64 kopecks)
{
    return QStringLiteral("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

// Roubles and kopecks that look like real amounts: round sums mostly, some with kopecks.
qint64 amountKopecks(qint64 n, qint64 low, qint64 high)
{
    // roubles lies in [low, high), so high must exceed low; e.g. n = 4, low 50, high 2000: 50 +
    // 31676 % 1950 = 526, n % 3 is 1 so it is rounded down to 500, n % 4 is 0 so there are no
    // kopecks, giving 50000.
    const qint64 roubles = low + (n * 7919) % (high - low);
    const qint64 rounded = n % 3 == 0 ? roubles : roubles - roubles % 100;
    const qint64 kopecks = n % 4 == 1 ? (n * 37) % 100 : 0;
    return rounded * 100 + kopecks;
}

QString escaped(const QString &text)
{
    // Escapes &, <, > and quotes so that a value cannot break the XML.
    return text.toHtmlEscaped();
}
} // namespace

bool DemoData::addReferenceData(TransferDbBuilder &b)
{
    // Currency ids 1, 2 and 3 are the ones transfer() puts in currencyId.
    if (!b.addCurrency(1, QStringLiteral("RUB")) || !b.addCurrency(2, QStringLiteral("USD"))
        || !b.addCurrency(3, QStringLiteral("EUR")))
        return false;
    // Country ids 1 to 8; e.g. country 4 gets region 40 and banks 400 and 401, which transfer()
    // uses as bankTo.
    for (int c = 1; c <= countryCount; ++c) {
        // Region c*10 of country c; banks c*100 and c*100+1 in it.
        if (!b.addCountry(c, u(countries[c - 1])) || !b.addRegion(c * 10, c)
            || !b.addBank(c * 100, c * 10) || !b.addBank(c * 100 + 1, c * 10))
            return false;
    }
    // Stops at the first failed insert; user ids 1 to 3 match the cashier range of transfer().
    return b.addUser(1, QStringLiteral("Смирнова Е.А."))
           && b.addUser(2, QStringLiteral("Кузнецов Д.В."))
           && b.addUser(3, QStringLiteral("Абдуллаева Г.Р."));
}

TransferDbBuilder::Transfer DemoData::transfer(int id, const QDate &date)
{
    TransferDbBuilder::Transfer t;
    t.id = id;
    // Spreads ids over cashiers 1 to 3: id 1 gets 2, id 3 gets 1.
    t.cashier = 1 + id % cashierCount();
    // id % 11 picks the family, so id 12 repeats the names of id 1.
    const int person = id % peopleCount;
    const Person &s = senders[person];
    const Person &r = receivers[person];
    // Every tenth in dollars, every tenth in euros, the rest in roubles.
    qint64 kopecks = 0;
    // E.g. id 4 is in dollars, amountKopecks(4, 50, 2000) = 50000, that is 500.00.
    if (id % 10 == 4) {
        t.currencyId = 2;
        kopecks = amountKopecks(id, 50, 2000);
    } else if (id % 10 == 9) {
        t.currencyId = 3;
        kopecks = amountKopecks(id, 50, 1500);
    } else {
        t.currencyId = 1;
        kopecks = amountKopecks(id, 1000, 60000);
    }
    t.amount = kopecks / 100.0;
    // One per cent, whole kopecks, at least a rouble.
    t.commission = qMax<qint64>(100, (kopecks + 50) / 100) / 100.0;
    // 100 for ids with id % 11 == 5, such as 5, 16 and 27; 0 for the rest.
    t.type = id % 11 == 5 ? 100 : 0;
    t.senderFirstName = u(s.first);
    t.senderMiddleName = u(s.middle);
    t.senderLastName = u(s.last);
    t.receiverFirstName = u(r.first);
    t.receiverMiddleName = u(r.middle);
    t.receiverLastName = u(r.last);
    // Ten digits, zero-padded; e.g. id 1 gives 1000048278.
    t.alterControl = QStringLiteral("%1").arg((qint64(id) * 48271 + 1000000007LL) % 10000000000LL,
                                              10, 10, QLatin1Char('0'));
    t.date = TransferDbBuilder::daysSince1899(date);
    t.bankFrom = 100 + id % 2; // a Russian bank
    // The home country's two banks alternate by pairs of ids: ids 0 and 1 give c*100, ids 2 and 3
    // give c*100+1.
    t.bankTo = homeCountry[person] * 100 + (id / 2) % 2;
    return t;
}

DemoData::ContactOperation DemoData::contactOperation(qint64 reference, const QDate &date)
{
    ContactOperation op;
    op.reference = reference;
    op.date = date;
    // E.g. reference 10000003 leaves 2 modulo 11, times 3 gives person 6.
    const int person = int((reference * 3) % peopleCount);
    const Person &s = senders[person];
    const Person &r = receivers[person];
    const int home = homeCountry[person];
    // Every fourth in dollars, paid in roubles at the day's rate.
    if (reference % 4 == 3) {
        op.currency = QStringLiteral("USD");
        op.amount = money(amountKopecks(reference, 100, 1000));
        op.rate = QStringLiteral("92.50");
        op.fee = QStringLiteral("0");
    } else {
        op.currency = QStringLiteral("RUB");
        const qint64 kopecks = amountKopecks(reference, 1000, 50000);
        op.amount = money(kopecks);
        op.rate = QStringLiteral("1.00");
        // Even rouble references pay one per cent, at least 50.00: 12000.00 gives 120.00, while
        // 3000.00 gives 50.00.
        op.fee = reference % 2 == 0 ? money(qMax<qint64>(5000, kopecks / 100))
                                    : QStringLiteral("0");
    }
    op.clientCurrency = QStringLiteral("RUB");
    op.reason = reference % 5 == 2 ? QStringLiteral("Пополнение счета")
                                   : QStringLiteral("Перевод без открытия счета");
    // home runs from 1 to 8, so home - 1 indexes the per-country tables.
    op.pickupPointName = u(pickupPoints[home - 1]);
    op.additionalInfo = reference % 3 == 0 ? QStringLiteral("Помощь семье") : QString();
    op.senderName = u(s.first);
    op.senderLastName = u(s.last);
    op.senderMiddleName = u(s.middle);
    op.senderCountry = u(contactCountries[0]);
    op.receiverName = u(r.first);
    op.receiverLastName = u(r.last);
    op.receiverMiddleName = u(r.middle);
    op.receiverCountry = u(contactCountries[home - 1]);
    // 700000000 plus a remainder below 100000000: nine digits, from 700000000 to 799999999.
    op.controlNumber = QStringLiteral("%1").arg(700000000 + (reference * 7907) % 100000000);
    return op;
}

QByteArray DemoData::contactXml(const ContactOperation &op)
{
    // Elements are written in this order; the sender's and receiver's countries appear twice, also
    // as the send and pickup point countries.
    const QList<QPair<const char *, QString>> elements = {
        {"trnReference", QString::number(op.reference)},
        {"trnDate", op.date.toString(QStringLiteral("yyyyMMdd"))},
        {"trnAmount", op.amount},
        {"trnCurrency", op.currency},
        {"RsbFeesLocal", op.fee},
        {"trnRate", op.rate},
        {"trnClCurrency", op.clientCurrency},
        {"trnReason", op.reason},
        {"trnPickupPointName", op.pickupPointName},
        {"trnAdditionalInfo", op.additionalInfo},
        {"sName", op.senderName},
        {"sLastName", op.senderLastName},
        {"sSurName", op.senderMiddleName},
        {"sCountry", op.senderCountry},
        {"bName", op.receiverName},
        {"bLastName", op.receiverLastName},
        {"bSurName", op.receiverMiddleName},
        {"bCountry", op.receiverCountry},
        {"trnSendPointCountry", op.senderCountry},
        {"trnPickupPointCountry", op.receiverCountry},
        {"ID", op.controlNumber},
    };
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                 "<RESPONSE>\r\n");
    for (const auto &e : elements) {
        const QString name = QString::fromLatin1(e.first);
        // Values are escaped and names are not; an empty value gives an empty element, e.g.
        // <trnAdditionalInfo></trnAdditionalInfo>.
        xml += QStringLiteral(" <%1>%2</%1>\r\n").arg(name, escaped(e.second));
    }
    xml += QStringLiteral("</RESPONSE>\r\n");
    // Looked up once, on the first call; the encoding named in the declaration above must match
    // it.
    static QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec->fromUnicode(xml);
}

QString DemoData::contactFileName(const ContactOperation &operation)
{
    return QStringLiteral("contact-%1.xml").arg(operation.reference);
}

bool DemoData::writeContactFile(const QString &folder, const ContactOperation &operation)
{
    // QSaveFile writes "<name>.xml.XXXXXX" and renames it: the temporary name does not match
    // the "*.xml" that Ostrel looks for.
    const QString path = QDir(folder).filePath(contactFileName(operation));
    QSaveFile file(path);
    const QByteArray bytes = contactXml(operation);
    // A failed open, a short write or a failed commit each give false; without commit QSaveFile
    // discards its temporary file, so no .xml appears.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCritical().noquote() << QStringLiteral("Cannot write the Contact file \"%1\": %2")
                                     .arg(path, file.errorString());
        return false;
    }
    return true;
}
