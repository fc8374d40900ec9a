#pragma once

#include <QSet>
#include <QString>

// Names in the shared folder that other programs' files should have but that are no regular
// files: a link (which could point at any file of this user, the settings with their password
// included), a folder, a pipe (whose open would wait for ever), a device. They are never opened,
// and each is logged once while it stays.
class OddEntries
{
public:
    // signature and what name the log line: the reader and the kind of file it expected.
    OddEntries(const char *signature, const QString &what);

    // Starts a pass over the folder: a name not met again during it is logged anew when it comes
    // back.
    void beginPass();
    // Whether path is a regular file itself; otherwise false, logged the first time this pass
    // and the one before did not meet it. A missing name is neither logged nor remembered.
    bool isRegular(const QString &path);

private:
    const char *m_signature;
    QString m_what;
    QSet<QString> m_logged; // met at the last pass
    QSet<QString> m_met; // met at this pass
};
