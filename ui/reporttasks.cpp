#include "ui/reporttasks.h"

#include "base/texts.h"
#include "providers/qprinttaskwriter.h"
#include "settings/settingsstore.h"

ReportTasks::ReportTasks(SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    m_writer.setMaxThreadCount(1);
    // The thread stays for a while after a task, not for the whole day.
    m_writer.setExpiryTimeout(30000);
}

ReportTasks::~ReportTasks()
{
    m_writer.waitForDone();
}

void ReportTasks::send(Kind kind)
{
    m_writer.start([this, kind] {
        if (write(kind))
            emit sent(kind);
    });
}

bool ReportTasks::write(Kind kind)
{
    QByteArray command;
    QString name;
    switch (kind) {
    case Kind::XReport:
        command = QByteArrayLiteral("x;");
        name = Texts::xReport();
        break;
    case Kind::ZReport:
        command = QByteArrayLiteral("z;");
        name = Texts::zReport();
        break;
    case Kind::NewShift:
        command = QByteArrayLiteral("open_session;");
        name = Texts::newShift();
        break;
    }
    // Never into a folder the installer did not name.
    const std::optional<SettingsStore::Values> readable = m_settings.readableSnapshot();
    if (!readable) {
        emit alert(Texts::reportNotSent(
                name,
                Texts::settingsFileBroken(SettingsStore::filePath(), m_settings.readError())));
        return false;
    }
    // A name already taken in the folder (the clock went back) is passed over for the next.
    QPrintTaskWriter::Result written;
    for (int attempt = 0; attempt < QPrintTaskWriter::maxNameAttempts && !written; ++attempt) {
        QPrintTaskWriter::StageScope scope;
        written = QPrintTaskWriter::write(readable->path, QPrintTaskWriter::makeFileName(),
                                          command);
        if (!scope.nameTaken())
            break;
    }
    if (!written)
        emit alert(Texts::reportNotSent(name, written.reason));
    return bool(written);
}
