#include "providers/qprovider.h"

#include <QDebug>
#include <QTextCodec>

#include <limits>

const QLatin1String QProvider::lineBreak("#kkm_br#");

namespace {
bool breaksLines(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
}
} // namespace

void QProvider::registerMetaType()
{
    qRegisterMetaType<QProvider::transactionInfo>("QProvider::transactionInfo");
}

quint64 QProvider::convStringSummToMDE(QString str)
{
    qDebug() << "static quint64 QProvider::convStringSummToMDE(QString)"
             << "str=" << str;
    QString sep;
    if (str.contains(QLatin1Char('.')))
        sep = QStringLiteral(".");
    if (str.contains(QLatin1Char(',')))
        sep = QStringLiteral(",");

    // The arithmetic is 32-bit signed and wraps; the result is widened with its sign.
    qint32 result = 0;
    if (sep.isEmpty()) {
        result = static_cast<qint32>(static_cast<quint32>(str.toInt()) * 100u);
    } else {
        qDebug() << "sep=" << sep;
        const QStringList parts = str.split(sep, Qt::KeepEmptyParts);
        if (parts.size() == 2) {
            const qint32 whole = static_cast<qint32>(static_cast<quint32>(parts.at(0).toInt())
                                                     * 100u);
            const qint32 kop = parts.at(1).left(2).toInt();
            qDebug() << "A=" << whole << "  B=" << kop;
            result = static_cast<qint32>(static_cast<quint32>(whole) + static_cast<quint32>(kop));
        }
    }
    return static_cast<quint64>(static_cast<qint64>(result));
}

QString QProvider::taskValue(const QString &value)
{
    // Shared with the value until the first change.
    QString result = value;
    for (int i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c == QLatin1Char(';'))
            result[i] = QLatin1Char(',');
        // '#' could spell the register's line-break token inside a value.
        else if (c == QLatin1Char('#'))
            result[i] = QChar(0x2116);
        else if (breaksLines(c))
            result[i] = QLatin1Char(' ');
    }
    return result;
}

QStringList QProvider::taskLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString &line : lines)
        line = taskValue(line);
    return lines;
}

QString QProvider::slipValue(const QString &value)
{
    return taskValue(value).toHtmlEscaped();
}

QString QProvider::wrapLine(const QString &text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    // Each piece is copied once into a result sized in advance: a long value from outside must
    // cost its length, not its square.
    const qint64 pieces = (qint64(text.size()) + width - 1) / width;
    const qint64 size = text.size() + (pieces - 1) * lineBreak.size();
    QString result;
    if (size <= std::numeric_limits<int>::max())
        result.reserve(int(size));
    for (int from = 0; from < text.size(); from += width) {
        if (from > 0)
            result += lineBreak;
        result += text.midRef(from, width);
    }
    return result;
}

QString QProvider::fromWin1251(const QString &text)
{
    static QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    return codec->toUnicode(text.toLatin1());
}

QString QProvider::transferTypeName(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("Стандартный денежный перевод между физическими лицами");
    case 100:
        return QStringLiteral("Пополнение банковского счета или электронного кошелька");
    case 300:
        return QStringLiteral("Универсальный банковский платеж");
    default:
        return QStringLiteral("Оплата услуг");
    }
}

QString QProvider::textBlock(const QStringList &lines, int width)
{
    QString block = QStringLiteral("pm;");
    for (const QString &line : lines)
        block += wrapLine(line, width) + lineBreak;
    block += QLatin1Char(';');
    return block;
}

QString QProvider::feedCommand()
{
    return QStringLiteral("pm; #kkm_br# #kkm_br# #kkm_br# #kkm_br# #kkm_br#;");
}

QString QProvider::slipCommand(const QString &html)
{
    const QByteArray encoded = html.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                      | QByteArray::OmitTrailingEquals);
    return QStringLiteral("printSlip;") + QString::fromLatin1(encoded) + QStringLiteral(";\n");
}

QString QProvider::itemCommand(const QString &name, qint64 priceKop, int nalogNum)
{
    return QStringLiteral("smde;%1;%2;1000;%3;0")
        .arg(name, QString::number(priceKop), QString::number(nalogNum));
}

QString QProvider::totalCommand(qint64 totalKop, int nalogNum)
{
    return QStringLiteral("tmde;%1;0;0;0;%2;0;0;0;")
        .arg(QString::number(totalKop), QString::number(nalogNum));
}

qint64 QProvider::percentOfKopecks(double ratePercent, qint64 amountKop)
{
    return qint64(qRound(ratePercent * 100)) * amountKop / 10000;
}

QString QProvider::number(double value)
{
    return QString::number(value, 'g', 6);
}

std::optional<qint64> QProvider::totalOf(const QString &task)
{
    const QLatin1String total("tmde;");
    for (const QStringRef &line : task.splitRef(QLatin1Char('\n'))) {
        if (!line.startsWith(total))
            continue;
        bool ok = false;
        const qint64 kopecks = line.mid(total.size()).split(QLatin1Char(';')).value(0).toLongLong(&ok);
        return ok ? std::optional<qint64>(kopecks) : std::nullopt;
    }
    return std::nullopt;
}
