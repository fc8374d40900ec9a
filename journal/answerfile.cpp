#include "journal/answerfile.h"

#include "base/xmlcontent.h"

#include <QDebug>
#include <QDomDocument>
#include <QStringList>

namespace {
// Answer files and their XML are UTF-8 text up to the first zero byte.
QString utf8UpToZero(QByteArray bytes)
{
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

// Field 4 of an answer line: base64url, everything outside its alphabet skipped.
QString decodeField(const QString &field)
{
    QByteArray clean;
    clean.reserve(field.size());
    for (const QChar ch : field) {
        const ushort c = ch.unicode();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_')
            clean.append(char(c));
    }
    return utf8UpToZero(QByteArray::fromBase64(clean, QByteArray::Base64UrlEncoding)).simplified();
}
AnswerFile::Reading rejected(InputLimits::Refusal refusal)
{
    AnswerFile::Reading reading;
    reading.reason = AnswerFile::Reason::Rejected;
    reading.refusal = refusal;
    return reading;
}
} // namespace

AnswerFile::Reading AnswerFile::read(const QByteArray &bytes)
{
    if (InputLimits::ofSize(bytes.size()) != InputLimits::Refusal::None)
        return rejected(InputLimits::Refusal::TooLarge);
    Reading reading;
    // LF only: a CR stays at the end of its line and is skipped with the other foreign
    // characters of the last field.
    const QStringList lines = utf8UpToZero(bytes).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        qDebug() << "Analyze:" << line;
        const QStringList fields = line.split(QLatin1Char(';'));
        if (fields.size() != 4) {
            qDebug() << line;
            break;
        }
        if (fields.at(0).compare(QLatin1String("get_fiscal_mark"), Qt::CaseInsensitive) != 0)
            continue;
        const QString xml = decodeField(fields.at(3));
        // Measured before the DOM, which recurses once per level.
        const InputLimits::Refusal refusal = InputLimits::ofXml(xml);
        if (refusal != InputLimits::Refusal::None)
            return rejected(refusal);
        QDomDocument doc;
        const bool parsed = XmlContent::parse(doc, xml);
        if (!parsed)
            qDebug() << "void QUnistreamDB::parseAnswerFile(QString)"
                     << "Ошибка разбора XML" << xml;
        const QDomElement mark
                = doc.documentElement().firstChildElement(QStringLiteral("GetFiskalMarkById"));
        if (mark.isNull()) {
            if (reading.records.isEmpty())
                reading.reason = parsed ? Reason::NoMarkElement : Reason::UnreadableXml;
            continue;
        }
        reading.records.append({mark.attribute(QStringLiteral("fiskalDocId"), QStringLiteral("?")),
                                mark.attribute(QStringLiteral("fiskalMark"), QStringLiteral("?"))});
        reading.reason = Reason::HasData;
    }
    return reading;
}
