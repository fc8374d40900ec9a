#include "providers/qcontactprovider.h"

#include "base/platform.h"
#include "base/rejectedfile.h"
#include "base/texts.h"
#include "base/xmlcontent.h"
#include "providers/contactreceipt.h"
#include "providers/qprinttaskwriter.h"
#include "providers/taskcommands.h"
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
    , m_odd(sigParse, QStringLiteral("Файл с заданием КОНТАКТ"))
{
    settings.readSettings();
    TransactionInfo::registerMetaType();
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
    // One listing, its names matched here: name filters would compile patterns at every pass.
    // Links, pipes and folders are listed too, to be told of once: none of them is read.
    const QFileInfoList listed
            = QDir(readable->path)
                      .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name | QDir::IgnoreCase);
    forgetGone(listed);
    // This desk's own claims first: a crash may have left them between claim and removal.
    const QString claimedEnd = QStringLiteral(".xml") + claimSuffix();
    QFileInfoList claimed;
    QFileInfoList entries;
    for (const QFileInfo &entry : listed) {
        const QString name = entry.fileName();
        const bool isClaimed = name.endsWith(claimedEnd, Qt::CaseInsensitive);
        if (!isClaimed && !name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        if (!m_odd.isRegular(entry.filePath()) || m_stuck.contains(entry.filePath()))
            continue;
        (isClaimed ? claimed : entries) << entry;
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
    QList<TransactionInfo> records;
    for (const QFileInfo &entry : claimed + entries) {
        QString path = entry.filePath();
        if (!path.endsWith(claimSuffix()) && !claim(entry.filePath(), &path))
            path = entry.filePath();
        const std::optional<TransactionInfo> record = readTaskFile(path);
        if (!record)
            continue;
        paths << path;
        records << *record;
        if (records.size() == batchSize && !takeBatch(&paths, &records))
            return;
    }
    takeBatch(&paths, &records);
}

bool QContactProvider::takeBatch(QStringList *paths, QList<TransactionInfo> *records)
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
    const std::optional<TransactionInfo> info = readTaskFile(path);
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
        return;
    }
    // A later file of the same name is another one, its text logged anew.
    m_textLogged.remove(path);
}

std::optional<TransactionInfo> QContactProvider::readTaskFile(const QString &path)
{
    // Never through a link put in place since the listing.
    QFile file;
    if (!Platform::openRegular(file, path, QIODevice::ReadOnly)) {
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
    const Document document = readDocument(
            bytes, &values, [this, &path](const QString &text) { logTextOnce(path, text); });
    if (document.refusal != InputLimits::Refusal::None) {
        reject(path, document.refusal);
        return std::nullopt;
    }
    if (!document.record) {
        notParsed(path, bytes);
        return std::nullopt;
    }
    m_unparsed.remove(path);
    TransactionInfo info = *document.record;
    info.contentSha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    qDebug() << sigParse << "EMIT";
    return info;
}

QContactProvider::Document
QContactProvider::readDocument(const QByteArray &bytes, const SettingsStore::Values *settings,
                               const std::function<void(const QString &)> &decoded)
{
    Document document;
    document.refusal = InputLimits::ofXml(bytes);
    if (document.refusal != InputLimits::Refusal::None)
        return document;

    const QString command = decodeDocument(bytes);
    if (decoded)
        decoded(command);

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
    reject(path, InputLimits::reason(refusal));
}

QString QContactProvider::nameOf(const QString &path) const
{
    // A claimed file is known by the name the operator program gave it.
    QString name = path;
    if (name.endsWith(claimSuffix()))
        name.chop(claimSuffix().size());
    return name;
}

void QContactProvider::reject(const QString &path, const QString &why, const QString &details)
{
    const QString name = nameOf(path);
    const std::optional<QString> aside = RejectedFile::setAside(path, name);
    {
        QDebug line = qCritical();
        line << sigParse << "Файл с заданием КОНТАКТ не принят:" << name << why;
        if (!details.isEmpty())
            line << details;
        if (aside)
            line << "переименован в" << *aside;
        else
            line << "переименовать не удалось";
    }
    // Told once: it is not read again while it stays.
    if (!aside)
        m_stuck.insert(path);
    m_unparsed.remove(path);
    emit sigAlert(Texts::contactFileRejected(QFileInfo(name).fileName(), why,
                                             aside ? QFileInfo(*aside).fileName() : QString()));
}

void QContactProvider::notParsed(const QString &path, const QByteArray &bytes)
{
    // Still being written while its size or time moves; the timer starts at every change.
    const QFileInfo info(path);
    Unparsed &seen = m_unparsed[path];
    if (seen.size != bytes.size() || seen.modified != info.lastModified()
        || !seen.unchanged.isValid()) {
        seen.size = bytes.size();
        seen.modified = info.lastModified();
        seen.unchanged.start();
        return;
    }
    if (seen.unchanged.elapsed() < m_settleMs)
        return;
    // Its name, size and digest tell it from every other file, its text being in the log once.
    const QString details
            = QStringLiteral("%1 байт, SHA-256 %2")
                      .arg(bytes.size())
                      .arg(QString::fromLatin1(
                              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    reject(path, Texts::fileNeverParsed(m_settleMs / 1000), details);
}

void QContactProvider::logTextOnce(const QString &path, const QString &text)
{
    if (m_textLogged.contains(path))
        return;
    m_textLogged.insert(path);
    // Cut where the escaped line would pass the limit, never inside a character.
    qint64 bytes = 0;
    int end = 0;
    for (; end < text.size(); ++end) {
        const ushort c = text.at(end).unicode();
        const int cost = c == '\\' || c == '\n' || c == '\r' ? 2
                : c < 0x80                                   ? 1
                : c < 0x800                                  ? 2
                : QChar::isSurrogate(c)                      ? 2
                                                             : 3;
        if (bytes + cost > loggedTextLimit)
            break;
        bytes += cost;
    }
    if (end > 0 && end < text.size() && QChar::isHighSurrogate(text.at(end - 1).unicode()))
        --end;
    if (end == text.size()) {
        qDebug() << sigParse << text.toUtf8().constData();
        return;
    }
    qDebug() << sigParse << text.left(end).toUtf8().constData()
             << QStringLiteral("…[%1 из %2 символов]").arg(end).arg(text.size());
}

void QContactProvider::forgetGone(const QFileInfoList &listed)
{
    QSet<QString> there;
    for (const QFileInfo &entry : listed)
        there.insert(entry.filePath());
    const auto prune = [&there](QSet<QString> &set) {
        for (auto it = set.begin(); it != set.end();)
            it = there.contains(*it) ? std::next(it) : set.erase(it);
    };
    prune(m_textLogged);
    prune(m_stuck);
    for (auto it = m_unparsed.begin(); it != m_unparsed.end();)
        it = there.contains(it.key()) ? std::next(it) : m_unparsed.erase(it);
    m_odd.beginPass();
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
    return printSaleCheck(xml, isFiskal, isReturn, fName, QPrintTaskWriter::BeforeWrite(), reason);
}

bool QContactProvider::printSaleCheck(const QString &xml, bool isFiskal, bool isReturn,
                                      const QString &fName,
                                      const QPrintTaskWriter::BeforeWrite &beforeWrite,
                                      QString *reason)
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
    return printSlipSaleCheck(xml, fMark, fNum, fName, QPrintTaskWriter::BeforeWrite(), reason);
}

bool QContactProvider::printSlipSaleCheck(const QString &xml, const QString &fMark,
                                          const QString &fNum, const QString &fName,
                                          const QPrintTaskWriter::BeforeWrite &beforeWrite,
                                          QString *reason)
{
    QDomElement root;
    SettingsStore::Values s;
    if (!prepare(xml, ContactReceipt::slipSignature, &root, &s, reason))
        return false;
    const QString task = TaskCommands::slipCommand(ContactReceipt::slipHtml(root, s, fMark, fNum));
    qDebug() << ContactReceipt::slipSignature << task;
    const QString folder = TaskFolder::forSharedTask(s.path);
    if (beforeWrite && !beforeWrite(folder, task))
        return failed(Texts::taskNotRecorded(), reason);
    return writeTask(ContactReceipt::slipSignature, folder, fName, task, reason);
}
