/*
 * Gives one test its own HOME, TMPDIR and working directory inside a temporary folder: the
 * constructor saves the three old values, creates home, tmp, work and shared in it and points all
 * three there, and the destructor puts the saved values back.
 */
#include "testworld.h"

#include <QDir>
#include <QSettings>

TestWorld::TestWorld()
    : m_oldHome(qgetenv("HOME"))
    , m_oldTmp(qgetenv("TMPDIR"))
    , m_oldCwd(QDir::currentPath())
{
    if (!m_dir.isValid())
        return;
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    QDir(m_dir.path()).mkpath(QStringLiteral("shared"));
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("TMPDIR", QFile::encodeName(temp()));
    QDir::setCurrent(m_dir.path() + QStringLiteral("/work"));
}

TestWorld::~TestWorld()
{
    // Done first so the process no longer sits inside the folder that the temporary directory
    // removes after this body.
    QDir::setCurrent(m_oldCwd);
    qputenv("HOME", m_oldHome);
    qputenv("TMPDIR", m_oldTmp);
}

QString TestWorld::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString TestWorld::temp() const
{
    return m_dir.path() + QStringLiteral("/tmp");
}

QString TestWorld::shared() const
{
    return m_dir.path() + QStringLiteral("/shared");
}

void TestWorld::writeSettings(const QList<QPair<QString, QVariant>> &values) const
{
    // A relative name, so the file lands in the current directory, which is work while the world
    // lives.
    QSettings s(QStringLiteral("unistream_converter.ini"), QSettings::IniFormat);
    for (const auto &v : values)
        s.setValue(v.first, v.second);
    s.sync();
}
