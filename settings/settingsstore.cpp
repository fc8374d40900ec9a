#include "settings/settingsstore.h"

#include "base/resources.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>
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
                {"SlipPrint", "SNO", &Values::SNO, QStringLiteral("ЕСН")},
                {"SlipPrint", "FNS", &Values::FNS, QStringLiteral("www.nalog.gov.ru")},
                {"SlipPrint", "User", &Values::User, none},
                {"SlipPrint", "Address", &Values::Address, none},
                {"SlipPrint", "Kassir", &Values::Kassir, none},
                {"SlipPrint", "INN", &Values::INN, none},
                {"SlipPrint", "SNKKT", &Values::SNKKT, none},
                {"SlipPrint", "IsAutoSlip", &Values::IsAutoSlip, false},
                {"Update", "manifestUrl", &Values::manifestUrl, none},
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
} // namespace

SettingsStore::SettingsStore()
{
    readSettings();
}

SettingsStore::Values SettingsStore::readFile()
{
    Values v;
    QSettings s(QString::fromLatin1(fileName), QSettings::IniFormat);
    for (const Key &key : keys()) {
        const QVariant value = s.value(keyPath(key), key.defaultValue);
        std::visit(
                [&v, &value](auto member) {
                    using T = std::remove_reference_t<decltype(v.*member)>;
                    v.*member = value.value<T>();
                },
                key.member);
    }
    return v;
}

void SettingsStore::readSettings()
{
    const Values v = readFile();
    QMutexLocker lock(&m_mutex);
    m_values = v;
}

SettingsStore::Values SettingsStore::snapshot()
{
    const Values v = readFile();
    QMutexLocker lock(&m_mutex);
    m_values = v;
    return v;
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
    QSettings s(QString::fromLatin1(fileName), QSettings::IniFormat);
    qDebug() << "IsWritable" << s.isWritable();
    qDebug() << "Path" << fileName;
    for (const Key &key : keys())
        std::visit([&](auto member) { s.setValue(keyPath(key), v.*member); }, key.member);
    s.sync();
    if (s.status() != QSettings::NoError)
        return false;
    // The file holds the transfer-database password: readable by its owner alone.
    QFile::setPermissions(QString::fromLatin1(fileName),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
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
    {
        QMutexLocker lock(&m_mutex);
        m_values.startSlipNum = static_cast<int>(num);
    }
    return writeSettings();
}
