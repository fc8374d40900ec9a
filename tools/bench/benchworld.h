#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The folders of one phase of the benchmark: home (the journal goes to home + "/Zovar"), temp,
// the working folder (the settings file) and the shared folder. Entering the world points HOME,
// TMPDIR and the working directory into it, as the cashier's program finds them at a desk.
class BenchWorld
{
public:
    explicit BenchWorld(const QString &root);

    // Creates the folders; false when they cannot be made.
    bool make() const;
    void enter() const;

    QString root() const { return m_root; }
    QString home() const;
    QString temp() const;
    QString work() const;
    QString shared() const;
    QString journalFile() const;

    // Writes the settings file of the working folder with the given "Group/key" values; false
    // when it could not be written.
    bool writeSettings(const QList<QPair<QString, QVariant>> &values) const;

private:
    QString m_root;
};
