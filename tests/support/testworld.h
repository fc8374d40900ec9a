#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A private world for one test: HOME, TMPDIR and the working directory all point into a fresh
// temporary folder, so the journal, the log folder and the settings file are the test's own.
class TestWorld
{
public:
    TestWorld();
    ~TestWorld();

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString home() const;
    QString temp() const;
    QString shared() const; // a shared folder ready for print tasks and answers

    // Writes the settings file of the working directory with the given "Group/key" values.
    void writeSettings(const QList<QPair<QString, QVariant>> &values) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldTmp;
    QString m_oldCwd;
};
