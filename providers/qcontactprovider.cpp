#include "providers/qcontactprovider.h"

#include "base/rejectedfile.h"
#include "base/texts.h"
#include "base/xmlcontent.h"
#include "providers/contactreceipt.h"
#include "providers/qprinttaskwriter.h"
#include "providers/taskfolder.h"
#include "settings/settingsstore.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextCodec>

namespace {
const char *const sigParse = "void QContactProvider::parseTaskFile(QString)";

bool failed(const QString &why, QString *reason)
{
    if (reason)
        *reason = why;
    return false;
}

bool writeTask(const char *signature, const QString &folder, const QString &fName,
               const QString &task, QString *reason)
{
    const QPrintTaskWriter::Result written = QPrintTaskWriter::write(folder, fName, task);
    if (!written)
        return failed(written.reason, reason);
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

QString QContactProvider::claimSuffix() const
{
    return QStringLiteral(".ostrel-") + (m_deskId.isEmpty() ? QStringLiteral("desk") : m_deskId);
}

QString QContactProvider::deskIdFor(const QString &journalFile)
{
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("-"));
    const QByteArray journal
            = QCryptographicHash::hash(journalFile.toUtf8(), QCryptographicHash::Sha1).toHex();
    return (host.isEmpty() ? QStringLiteral("desk") : host) + QLatin1Char('-')
            + QString::fromLatin1(journal.left(8));
}

void QContactProvider::scan()
{
    qDebug() << "void QContactProvider::scan()";
    // Nothing is taken under values the installer did not write.
    const std::optional<SettingsStore::Values> readable = settings.readableSnapshot();
    if (!readable)
        return;
    // Only files: a folder that happens to be named *.xml is no task of the operator program.
    // One listing, its names matched here: name filters would compile patterns at every pass.
    const QFileInfoList listed
            = QDir(readable->path).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    // This desk's own claims first: a crash may have left them between claim and removal.
    const QString claimedEnd = QStringLiteral(".xml") + claimSuffix();
    QFileInfoList claimed;
    QFileInfoList entries;
    for (const QFileInfo &entry : listed) {
        const QString name = entry.fileName();
        if (name.endsWith(claimedEnd, Qt::CaseInsensitive))
            claimed << entry;
        else if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            entries << entry;
    }
    if (!m_batchTaker) {
        for (const QFileInfo &entry : claimed)
            parseTaskFile(entry.filePath());
        for (const QFileInfo &entry : entries) {
            QString path;
            if (!m_taker || !claim(entry.filePath(), &path))
                path = entry.filePath();
            parseTaskFile(path);
        }
        return;
    }
    QStringList paths;
    QList<QProvider::transactionInfo> records;
    for (const QFileInfo &entry : claimed + entries) {
        QString path = entry.filePath();
        if (!path.endsWith(claimSuffix()) && !claim(entry.filePath(), &path))
            path = entry.filePath();
        const std::optional<QProvider::transactionInfo> record = readTaskFile(path);
        if (!record)
            continue;
        paths << path;
        records << *record;
        if (records.size() == batchSize && !takeBatch(&paths, &records))
            return;
    }
    takeBatch(&paths, &records);
}

bool QContactProvider::takeBatch(QStringList *paths, QList<QProvider::transactionInfo> *records)
{
    if (records->isEmpty())
        return true;
    // Not in the journal: the files stay and are taken at a later scan.
    const bool taken = m_batchTaker(*records);
    if (taken) {
        for (const QString &path : qAsConst(*paths))
            removeTaken(path);
    }
    paths->clear();
    records->clear();
    return taken;
}

bool QContactProvider::claim(const QString &path, QString *claimed)
{
    // A rename is atomic on one volume: of the desks that share the folder, one wins.
    *claimed = path + claimSuffix();
    if (QFile::rename(path, *claimed))
        return true;
    // Another desk took it, or the file cannot be moved (held open, a read-only share): it is
    // read where it is, and its content keeps it from being taken twice.
    return false;
}

void QContactProvider::parseTaskFile(QString path)
{
    const std::optional<QProvider::transactionInfo> info = readTaskFile(path);
    if (!info)
        return;
    if (!m_taker) {
        emit sigStoreNewTransaction(QVariant::fromValue(*info));
    } else if (!m_taker(*info)) {
        // Not in the journal: the file stays and is taken at a later scan.
        return;
    }
    removeTaken(path);
}

void QContactProvider::removeTaken(const QString &path)
{
    if (!QFile::remove(path)) {
        qCritical() << sigParse << "Не могу удалить файл с заданием КОНТАКТ" << path;
        emit sigCannotRemove(path);
    }
}

std::optional<QProvider::transactionInfo> QContactProvider::readTaskFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << sigParse << "Не могу открыть файл с заданием КОНТАКТ";
        return std::nullopt;
    }
    // Measured before it is read, and read only within the limits: a file that crashed the
    // parser would do so again at every start.
    if (InputLimits::ofSize(file.size()) != InputLimits::Refusal::None) {
        file.close();
        reject(path, InputLimits::Refusal::TooLarge);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCritical() << sigParse << "Не могу открыть файл с заданием КОНТАКТ";
        return std::nullopt;
    }
    file.close();

    // The values scan() has just read.
    const SettingsStore::Values values = settings.values();
    const Document document = readDocument(bytes, &values);
    if (document.refusal != InputLimits::Refusal::None) {
        reject(path, document.refusal);
        return std::nullopt;
    }
    if (!document.record)
        return std::nullopt;
    QProvider::transactionInfo info = *document.record;
    info.contentSha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    qDebug() << sigParse << "EMIT";
    return info;
}

QContactProvider::Document QContactProvider::readDocument(const QByteArray &bytes,
                                                          const SettingsStore::Values *settings)
{
    Document document;
    document.refusal = InputLimits::ofXml(bytes);
    if (document.refusal != InputLimits::Refusal::None)
        return document;

    const QString command = decodeDocument(bytes);
    qDebug() << sigParse << command.toUtf8().constData();

    // The text decoded above, so that what is journalled and printed is what was parsed. A file
    // the operator program is still writing does not parse yet and is taken at a later scan.
    QDomDocument doc;
    if (!XmlContent::parse(doc, command)) {
        qCritical() << sigParse << "Не правильный форма XML";
        return document;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName().compare(QLatin1String("RESPONSE"), Qt::CaseInsensitive) != 0) {
        qCritical() << sigParse << "Заголовок RESPONSE не найден";
        return document;
    }
    document.record = ContactReceipt::record(root, command);
    if (settings)
        ContactReceipt::checkSale(root, *settings, &*document.record);
    return document;
}

QString QContactProvider::decodeDocument(const QByteArray &bytes)
{
    QTextCodec *codec = QTextCodec::codecForUtfText(bytes, nullptr);
    if (!codec) {
        // The declaration is ASCII in every encoding a declaration can name without a mark.
        static const QRegularExpression declaration(QStringLiteral(
                R"(^\s*<\?xml[^>]*?\sencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'][^>]*\?>)"));
        const QRegularExpressionMatch match
                = declaration.match(QString::fromLatin1(bytes.left(256)));
        if (match.hasMatch())
            codec = QTextCodec::codecForName(match.captured(1).toLatin1());
    }
    if (!codec)
        codec = QTextCodec::codecForName("Windows-1251");
    QString text = codec->toUnicode(bytes);
    const int zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

void QContactProvider::reject(const QString &path, InputLimits::Refusal refusal)
{
    const QString why = InputLimits::reason(refusal);
    // A claimed file is set aside under the name the operator program gave it.
    QString name = path;
    if (name.endsWith(claimSuffix()))
        name.chop(claimSuffix().size());
    const std::optional<QString> aside = RejectedFile::setAside(path, name);
    if (aside)
        qCritical() << sigParse << "Файл с заданием КОНТАКТ не принят:" << name << why
                    << "переименован в" << *aside;
    else
        qCritical() << sigParse << "Файл с заданием КОНТАКТ не принят:" << name << why
                    << "переименовать не удалось";
    emit sigAlert(Texts::contactFileRejected(QFileInfo(name).fileName(), why,
                                             aside ? QFileInfo(*aside).fileName() : QString()));
}

bool QContactProvider::prepare(const QString &xml, const char *signature, QDomElement *root,
                               SettingsStore::Values *values, QString *reason)
{
    const std::optional<QDomElement> document = ContactReceipt::open(xml, signature);
    if (!document)
        return failed(Texts::contactDocumentBroken(), reason);
    const std::optional<SettingsStore::Values> readable = settings.readableSnapshot();
    if (!readable)
        return failed(Texts::settingsFileBroken(SettingsStore::filePath(), settings.readError()),
                      reason);
    *root = *document;
    *values = *readable;
    return true;
}

bool QContactProvider::printSaleCheck(QString xml, bool isFiskal, bool isReturn, QString fName,
                                      QString *reason)
{
    return printSaleCheck(xml, isFiskal, isReturn, fName, QProvider::BeforeWrite(), reason);
}

bool QContactProvider::printSaleCheck(const QString &xml, bool isFiskal, bool isReturn,
                                      const QString &fName,
                                      const QProvider::BeforeWrite &beforeWrite, QString *reason)
{
    QDomElement root;
    SettingsStore::Values s;
    if (!prepare(xml, ContactReceipt::saleSignature, &root, &s, reason))
        return false;
    const QString task = ContactReceipt::sale(root, s, isFiskal, isReturn);
    qDebug() << ContactReceipt::saleSignature << task;
    const QString folder = TaskFolder::forSharedTask(s.path);
    if (beforeWrite && !beforeWrite(folder, task))
        return failed(Texts::taskNotRecorded(), reason);
    return writeTask(ContactReceipt::saleSignature, folder, fName, task, reason);
}

bool QContactProvider::printSlipSaleCheck(QString xml, QString fMark, QString fNum, QString fName,
                                          QString *reason)
{
    return printSlipSaleCheck(xml, fMark, fNum, fName, QProvider::BeforeWrite(), reason);
}

bool QContactProvider::printSlipSaleCheck(const QString &xml, const QString &fMark,
                                          const QString &fNum, const QString &fName,
                                          const QProvider::BeforeWrite &beforeWrite,
                                          QString *reason)
{
    QDomElement root;
    SettingsStore::Values s;
    if (!prepare(xml, ContactReceipt::slipSignature, &root, &s, reason))
        return false;
    const QString task = QProvider::slipCommand(ContactReceipt::slipHtml(root, s, fMark, fNum));
    qDebug() << ContactReceipt::slipSignature << task;
    const QString folder = TaskFolder::forSharedTask(s.path);
    if (beforeWrite && !beforeWrite(folder, task))
        return failed(Texts::taskNotRecorded(), reason);
    return writeTask(ContactReceipt::slipSignature, folder, fName, task, reason);
}
