#include "providers/qcontactprovider.h"

#include "base/rejectedfile.h"
#include "base/texts.h"
#include "providers/contactreceipt.h"
#include "providers/qprinttaskwriter.h"
#include "providers/taskfolder.h"
#include "settings/settingsstore.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

namespace {
const char *const sigParse = "void QContactProvider::parseTaskFile(QString)";

bool writeTask(const char *signature,
               const QString &folder,
               const QString &fName,
               const QString &task)
{
    if (!QPrintTaskWriter::write(folder, fName, task))
        return false;
    qDebug() << signature << "Задание выгружено в файл"
             << QStringLiteral("%1/%2").arg(folder, fName);
    return true;
}

} // namespace

QContactProvider::QContactProvider(QObject *parent)
    : QObject(parent)
{
    settings.readSettings();
    QProvider::registerMetaType();
}

QVariant QContactProvider::getValue(const QDomElement &element, const QString &key)
{
    return ContactReceipt::value(element, key);
}

void QContactProvider::scan()
{
    qDebug() << "void QContactProvider::scan()";
    const QDir dir(settings.getPath());
    // Only files: a folder that happens to be named *.xml is no task of the operator program.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.xml")},
                                                    QDir::Files,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries)
        parseTaskFile(entry.filePath());
}

void QContactProvider::parseTaskFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << sigParse << "Не могу открыть файл с заданием КОНТАКТ";
        return;
    }
    // Measured before it is read, and read only within the limits: a file that crashed the
    // parser would do so again at every start.
    if (InputLimits::ofSize(file.size()) != InputLimits::Refusal::None) {
        file.close();
        reject(path, InputLimits::Refusal::TooLarge);
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCritical() << sigParse << "Не могу открыть файл с заданием КОНТАКТ";
        return;
    }
    file.close();

    const Document document = readDocument(bytes);
    if (document.refusal != InputLimits::Refusal::None) {
        reject(path, document.refusal);
        return;
    }
    if (!document.record)
        return;
    qDebug() << sigParse << "EMIT";
    emit sigStoreNewTransaction(QVariant::fromValue(*document.record));

    if (!QFile::remove(path))
        qCritical() << sigParse << "Не могу удалить файл с заданием КОНТАКТ" << path;
}

QContactProvider::Document QContactProvider::readDocument(const QByteArray &bytes)
{
    Document document;
    document.refusal = InputLimits::ofXml(bytes);
    if (document.refusal != InputLimits::Refusal::None)
        return document;

    static QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    QString command = codec->toUnicode(bytes);
    const int zero = command.indexOf(QChar(0));
    if (zero >= 0)
        command.truncate(zero);
    qDebug() << sigParse << command.toUtf8().constData();

    // The raw bytes, so that the parser follows the document's own encoding declaration. A file
    // the operator program is still writing does not parse yet and is taken at a later scan.
    QDomDocument doc;
    if (!doc.setContent(bytes)) {
        qCritical() << sigParse << "Не правильный форма XML";
        return document;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName().compare(QLatin1String("RESPONSE"), Qt::CaseInsensitive) != 0) {
        qCritical() << sigParse << "Заголовок RESPONSE не найден";
        return document;
    }
    document.record = ContactReceipt::record(root, command);
    return document;
}

void QContactProvider::reject(const QString &path, InputLimits::Refusal refusal)
{
    const QString why = InputLimits::reason(refusal);
    const std::optional<QString> aside = RejectedFile::setAside(path);
    if (aside)
        qCritical() << sigParse << "Файл с заданием КОНТАКТ не принят:" << path << why
                    << "переименован в" << *aside;
    else
        qCritical() << sigParse << "Файл с заданием КОНТАКТ не принят:" << path << why
                    << "переименовать не удалось";
    emit sigAlert(Texts::contactFileRejected(QFileInfo(path).fileName(), why,
                                             aside ? QFileInfo(*aside).fileName() : QString()));
}

bool QContactProvider::printSaleCheck(QString xml, bool isFiskal, bool isReturn, QString fName)
{
    const std::optional<QDomElement> root
            = ContactReceipt::open(xml, ContactReceipt::saleSignature);
    if (!root)
        return false;
    const SettingsStore::Values s = settings.snapshot();
    const QString task = ContactReceipt::sale(*root, s, isFiskal, isReturn);
    qDebug() << ContactReceipt::saleSignature << task;
    return writeTask(ContactReceipt::saleSignature, TaskFolder::forSharedTask(s.path), fName, task);
}

bool QContactProvider::printSlipSaleCheck(QString xml, QString fMark, QString fNum, QString fName)
{
    const std::optional<QDomElement> root
            = ContactReceipt::open(xml, ContactReceipt::slipSignature);
    if (!root)
        return false;
    const SettingsStore::Values s = settings.snapshot();
    const QString task = QProvider::slipCommand(ContactReceipt::slipHtml(*root, s, fMark, fNum));
    qDebug() << ContactReceipt::slipSignature << task;
    return writeTask(ContactReceipt::slipSignature, TaskFolder::forSharedTask(s.path), fName, task);
}
