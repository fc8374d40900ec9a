#include "settings/settingsstore.h"

#include "base/faultpoint.h"
#include "base/platform.h"
#include "base/resources.h"
#include "base/texts.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>

#include <variant>
#include <vector>

namespace {
using Values = SettingsStore::Values;
using Member = std::variant<QString Values::*, int Values::*, bool Values::*, double Values::*>;

// One key of the file: where it lives, which value it holds (and so its type), its default.
struct Key
{
    const char *group;
    const char *name;
    Member member;
    QVariant defaultValue;
};

// The conditions texts are resources, UTF-8 up to a zero byte.
QString resourceText(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = f.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

// The one list of keys, used for reading and for writing, so the two can never drift apart.
const std::vector<Key> &keys()
{
    static const std::vector<Key> table = [] {
        ostrelInitResources();
        const QString none;
        return std::vector<Key> {
                {"Base", "path", &Values::path, QStringLiteral("C:\\Korvanta\\Checks")},
                {"Base", "startSlipNum", &Values::startSlipNum, 0},
                {"Base", "pathDB", &Values::pathDB,
                 QStringLiteral("C:\\ProgramData\\Unistream\\Bank\\Data\\usdb.gdb")},
                {"Base", "srvDB", &Values::srvDB, QStringLiteral("127.0.0.1")},
                {"Base", "userId", &Values::userId, 0},
                {"Base", "splitKassir", &Values::splitKassir, false},
                {"Base", "userDB", &Values::userDB, QStringLiteral("sysdba")},
                {"Base", "passwordDB", &Values::passwordDB, QStringLiteral("vartenhol")},
                {"Other", "printerName", &Values::printerName, none},
                {"Slip", "comission", &Values::comission, 0.0},
                {"Slip", "yslovia", &Values::yslovia,
                 resourceText(QStringLiteral(":/yslovia.txt"))},
                {"Slip", "nalogNum", &Values::nalogNum, 4},
                {"Slip", "autoCheck", &Values::autoCheck, false},
                {"Slip", "wideType", &Values::wideType, false},
                {"Slip", "printComissionOnFR", &Values::printComissionOnFR, true},
                {"Slip", "comissionContact", &Values::comissionContact, 0.0},
                {"Slip", "ysloviaContact", &Values::ysloviaContact,
                 resourceText(QStringLiteral(":/ysloviaContact.txt"))},
                {"Slip", "nalogNumContact", &Values::nalogNumContact, 4},
                {"Slip", "printComissionOnFRContact", &Values::printComissionOnFRContact, true},
                {"Slip", "amountLimit", &Values::amountLimit, 99999999.99},
                {"SlipPrint", "SNO", &Values::SNO, QStringLiteral("ЕСН")},
                {"SlipPrint", "FNS", &Values::FNS, QStringLiteral("www.nalog.gov.ru")},
                {"SlipPrint", "User", &Values::User, none},
                {"SlipPrint", "Address", &Values::Address, none},
                {"SlipPrint", "Kassir", &Values::Kassir, none},
                {"SlipPrint", "INN", &Values::INN, none},
                {"SlipPrint", "SNKKT", &Values::SNKKT, none},
                {"SlipPrint", "IsAutoSlip", &Values::IsAutoSlip, false},
                {"Update", "manifestUrl", &Values::manifestUrl, none},
                {"Journal", "backupsKept", &Values::backupsKept, 14},
        };
    }();
    return table;
}

QString keyPath(const Key &key)
{
    return QString::fromLatin1(key.group) + QLatin1Char('/') + QString::fromLatin1(key.name);
}

QStringList splitLines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString settingsName()
{
    return QString::fromLatin1(SettingsStore::fileName);
}

// Why a file that is there cannot be read; empty when it can (or is not there at all). QSettings
// itself takes most of these for an empty file and gives defaults without a word.
QString unreadable(QByteArray *content)
{
    const QFileInfo info(settingsName());
    if (!info.exists())
        return info.isSymLink() ? Texts::linkToNothing(info.symLinkTarget()) : QString();
    if (info.isDir())
        return Texts::folderInPlace();
    if (!info.isFile()) // a socket or a pipe would also hang the reader
        return Texts::notRegularFile();
    QFile file(settingsName());
    if (!file.open(QIODevice::ReadOnly))
        return Texts::notOpened(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Texts::notRead(file.errorString());
    // No text settings file holds a zero byte; a file cut short by a crash or a power loss often
    // is nothing else, and so is one saved as UTF-16.
    if (bytes.contains('\0'))
        return Texts::zeroBytes();
    *content = bytes;
    return QString();
}

// Every use of the file in this process, one at a time: QSettings parses a file once per process
// and keeps it while it stays unchanged, so its format error reaches the first reader alone.
QRecursiveMutex &fileMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

// The verdict on the file's format, kept for that state of the file; called under fileMutex().
struct Verdict
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QString error;
};

QString formatVerdict(QSettings::Status status)
{
    static Verdict last;
    const QFileInfo info(settingsName());
    Verdict now {info.absoluteFilePath(), info.size(), info.lastModified(), QString()};
    const bool sameFile
            = now.path == last.path && now.size == last.size && now.modified == last.modified;
    if (status == QSettings::FormatError)
        now.error = Texts::formatError();
    else if (sameFile)
        return last.error;
    last = now;
    return now.error;
}

// Every value from the file, or the defaults when there is none.
SettingsStore::Values valuesOf(QSettings *s)
{
    SettingsStore::Values v;
    for (const Key &key : keys()) {
        const QVariant value = s ? s->value(keyPath(key), key.defaultValue) : key.defaultValue;
        std::visit(
                [&v, &value](auto member) {
                    using T = std::remove_reference_t<decltype(v.*member)>;
                    v.*member = value.value<T>();
                },
                key.member);
    }
    return v;
}

// Why the file was not written; the write itself says no more than "no access".
QString unwritable()
{
    const QFileInfo info(settingsName());
    if (info.isDir())
        return Texts::folderInPlace();
    if (info.exists() && !info.isFile())
        return Texts::notRegularFile();
    return Texts::notWritable();
}

// Qt 6 reads and writes the file's text as UTF-8; Qt 5 is made to do the same, so that either
// build reads what the other wrote (both read the escapes older Qt 5 builds wrote).
void useUtf8([[maybe_unused]] QSettings &s)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    s.setIniCodec("UTF-8");
#endif
}
} // namespace

SettingsStore::SettingsStore()
{
    readSettings();
}

QString SettingsStore::filePath()
{
    return QFileInfo(settingsName()).absoluteFilePath();
}

SettingsStore::Reading SettingsStore::read()
{
    QMutexLocker lock(&fileMutex());
    // A file that cannot be read gives the defaults, never what QSettings makes of it.
    QByteArray content;
    const QString error = unreadable(&content);
    if (!error.isEmpty())
        return {valuesOf(nullptr), error};
    // Parsed again only when its bytes changed: the worker reads it at every pass, and a share
    // may keep the same modification time for a file written twice within its time resolution.
    static struct
    {
        QString path;
        QByteArray content;
        Reading reading;
    } last;
    const QString path = settingsName();
    if (last.path == path && last.content == content)
        return last.reading;
    last.path = path;
    last.content = content;
    last.reading = parse();
    return last.reading;
}

SettingsStore::Reading SettingsStore::parse()
{
    QSettings s(settingsName(), QSettings::IniFormat);
    useUtf8(s);
    const Values v = valuesOf(&s);
    // Known only after the values were asked for: each group is parsed when first used.
    const QString parsed
            = s.status() == QSettings::AccessError ? Texts::noAccess() : formatVerdict(s.status());
    if (!parsed.isEmpty())
        return {valuesOf(nullptr), parsed};
    return {v, QString()};
}

SettingsStore::Values SettingsStore::readFile()
{
    return read().values;
}

void SettingsStore::hold(const Reading &reading)
{
    QMutexLocker lock(&m_mutex);
    m_values = reading.values;
    m_readError = reading.error;
}

void SettingsStore::readSettings()
{
    hold(read());
}

SettingsStore::Values SettingsStore::snapshot()
{
    const Reading r = read();
    hold(r);
    return r.values;
}

std::optional<SettingsStore::Values> SettingsStore::readableSnapshot()
{
    const Reading r = read();
    hold(r);
    if (!r.error.isEmpty())
        return std::nullopt;
    return r.values;
}

QString SettingsStore::readError() const
{
    QMutexLocker lock(&m_mutex);
    return m_readError;
}

QString SettingsStore::writeError() const
{
    QMutexLocker lock(&m_mutex);
    return m_writeError;
}

SettingsStore::Values SettingsStore::values() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

void SettingsStore::setValues(const Values &values)
{
    QMutexLocker lock(&m_mutex);
    m_values = values;
}

bool SettingsStore::writeSettings()
{
    qDebug() << "void XSettings::writeSettings()";
    const Values v = values();
    QMutexLocker lock(&fileMutex());
    qDebug() << "IsWritable"
             << QSettings(QString::fromLatin1(fileName), QSettings::IniFormat).isWritable();
    qDebug() << "Path" << fileName;
    const bool written = writeFile(v);
    {
        QMutexLocker held(&m_mutex);
        m_writeError = written ? QString() : unwritable();
    }
    return written;
}

bool SettingsStore::writeFile(const Values &v)
{
    // The file holds the transfer-database password: its new text is written into a file for the
    // owner alone from its first byte (Unix), beside the file, which it then replaces in one
    // step. A link is written through, to the file it names, as Qt's own writer does.
    const QFileInfo info(settingsName());
    if (info.isDir() || (info.exists() && !info.isFile()))
        return false;
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    QTemporaryFile staged(target + QStringLiteral(".XXXXXX"));
    if (!staged.open())
        return false;
    // Kept as they are: keys of the file that this program does not know, and its comments.
    if (QFileInfo::exists(target)) {
        QFile current(target);
        if (!current.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = current.readAll();
        if (current.error() != QFileDevice::NoError || staged.write(bytes) != bytes.size())
            return false;
    }
    staged.close();
    QSettings::Status status = QSettings::NoError;
    {
        QSettings s(staged.fileName(), QSettings::IniFormat);
        useUtf8(s);
        for (const Key &key : keys())
            std::visit([&](auto member) { s.setValue(keyPath(key), v.*member); }, key.member);
        s.sync();
        status = s.status();
    }
    // Over a file that did not parse, QSettings writes all the same and keeps reporting the
    // format error of its reading: the new file decides.
    if (status == QSettings::AccessError)
        return false;
    FaultPoint::reach(FaultPoint::settingsStaged);
    if (!Platform::replaceFile(staged.fileName(), target))
        return false;
    staged.setAutoRemove(false);
    return status == QSettings::NoError || read().error.isEmpty();
}

QString SettingsStore::getPath()
{
    return snapshot().path;
}

QString SettingsStore::getPathDB()
{
    return snapshot().pathDB;
}

QString SettingsStore::getSrvDB()
{
    return snapshot().srvDB;
}

int SettingsStore::getUserId()
{
    return snapshot().userId;
}

bool SettingsStore::getSplitKassir()
{
    return snapshot().splitKassir;
}

qint64 SettingsStore::getStartSlipNum()
{
    return snapshot().startSlipNum;
}

double SettingsStore::getComission()
{
    return snapshot().comission;
}

QStringList SettingsStore::getYslovia()
{
    return splitLines(snapshot().yslovia);
}

int SettingsStore::getNalogNum()
{
    return snapshot().nalogNum;
}

bool SettingsStore::getAutoCheck()
{
    return snapshot().autoCheck;
}

bool SettingsStore::getWideType()
{
    return snapshot().wideType;
}

double SettingsStore::getComissionContact()
{
    return snapshot().comissionContact;
}

QStringList SettingsStore::getYsloviaContact()
{
    return splitLines(snapshot().ysloviaContact);
}

int SettingsStore::getNalogNumContact()
{
    return snapshot().nalogNumContact;
}

QString SettingsStore::getManifestUrl()
{
    return snapshot().manifestUrl;
}

bool SettingsStore::setStartSlipNum(qint64 num)
{
    // Read and written in one go: written over a file that cannot be read, the defaults would
    // replace the installer's values.
    QMutexLocker lock(&fileMutex());
    Reading r = read();
    if (!r.error.isEmpty()) {
        QMutexLocker held(&m_mutex);
        m_readError = r.error;
        m_writeError = r.error;
        return false;
    }
    r.values.startSlipNum = static_cast<int>(num);
    hold(r);
    return writeSettings();
}
