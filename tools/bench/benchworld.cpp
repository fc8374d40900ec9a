/*
 * Lays out one phase's folders by path and points the process at them. The getters only join
 * m_root with a fixed subfolder name, make creates the folders, enter redirects HOME, TMPDIR and
 * the current directory, and writeSettings fills the INI file in the working folder.
 */
#include "benchworld.h"

#include <QDir>
#include <QFile>
#include <QSettings>

BenchWorld::BenchWorld(const QString &root)
    : m_root(root)
{ }

bool BenchWorld::make() const
{
    QDir dir;
    // mkpath also creates missing parents, and the chain stops at the first folder that fails.
    return dir.mkpath(home()) && dir.mkpath(temp()) && dir.mkpath(work()) && dir.mkpath(shared());
}

void BenchWorld::enter() const
{
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("TMPDIR", QFile::encodeName(temp()));
    QDir::setCurrent(work());
}

QString BenchWorld::home() const
{
    return m_root + QStringLiteral("/home");
}

QString BenchWorld::temp() const
{
    return m_root + QStringLiteral("/tmp");
}

QString BenchWorld::work() const
{
    return m_root + QStringLiteral("/work");
}

QString BenchWorld::shared() const
{
    return m_root + QStringLiteral("/shared");
}

QString BenchWorld::journalFile() const
{
    return home() + QStringLiteral("/Zovar/db_local.sqlite");
}

bool BenchWorld::writeSettings(const QList<QPair<QString, QVariant>> &values) const
{
    QSettings s(work() + QStringLiteral("/unistream_converter.ini"), QSettings::IniFormat);
    for (const auto &v : values)
        s.setValue(v.first, v.second);
    s.sync();
    return s.status() == QSettings::NoError;
}
