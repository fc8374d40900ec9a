#include "ui/reporttasks.h"

#include "base/texts.h"
#include "providers/qprinttaskwriter.h"
#include "settings/settingsstore.h"

ReportTasks::ReportTasks(SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{ }

bool ReportTasks::send(Kind kind)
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
    const QPrintTaskWriter::Result written
            = QPrintTaskWriter::write(readable->path, QPrintTaskWriter::makeFileName(), command);
    if (!written)
        emit alert(Texts::reportNotSent(name, written.reason));
    return bool(written);
}
