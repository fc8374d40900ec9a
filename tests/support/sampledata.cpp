/*
 * Builds fixed sample inputs for tests (a journal record, a Contact document, a register answer
 * line and its XML) and reads and writes files whole.
 */
#include "sampledata.h"

#include <QFile>
#include <QSaveFile>

TransactionInfo SampleData::record(const QString &provider, quint64 trId)
{
    TransactionInfo r;
    r.provider = provider;
    r.tr_id = trId;
    // The command is derived from the id, e.g. trId 42 gives "cmd-42", so an answer line built
    // with the same command ties back to this record.
    r.command = QStringLiteral("cmd-%1").arg(trId);
    r.summa = 1515.5;
    r.fio_from_to = QStringLiteral("Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)");
    r.alter_control = QString::number(trId);
    // A fixed date keeps records comparable between runs.
    r.datetime = QDateTime(QDate(2023, 3, 15), QTime(0, 0));
    r.operation = QStringLiteral("Оплата услуг");
    return r;
}

QString SampleData::contactXml(int reference)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?><RESPONSE>"
                          "<trnReference>%1</trnReference><trnDate>20170305</trnDate>"
                          "<trnAmount>1000.00</trnAmount><trnCurrency>RUB</trnCurrency>"
                          "<RsbFeesLocal>30.00</RsbFeesLocal><trnRate>1.00</trnRate>"
                          "<trnClCurrency>RUB</trnClCurrency><sName>Иван</sName>"
                          "<sLastName>Петров</sLastName><bName>Анна</bName>"
                          "<bLastName>Сидорова</bLastName><trnReason>Перевод</trnReason>"
                          "</RESPONSE>")
            .arg(reference);
}

QByteArray SampleData::answerLine(const QString &command, const QString &xml)
{
    // e.g. command "cmd-42" gives "cmd-42;;;" followed by the UTF-8 XML in base64url, which uses
    // '-' and '_' for '+' and '/' and has no '=' padding.
    return command.toUtf8() + ";;;"
            + xml.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString SampleData::markXml(const QString &attributes)
{
    return QStringLiteral("<?xml version=\"1.0\"?><Answer><GetFiskalMarkById %1/></Answer>")
            .arg(attributes);
}

bool SampleData::writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file, and only commit() puts it at the path. A short write
    // or a failed commit leaves any existing file untouched and returns false.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

QByteArray SampleData::readAll(const QString &path)
{
    QFile f(path);
    // A missing file and an unreadable one both give an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
