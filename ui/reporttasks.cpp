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
    const QPrintTaskWriter::Result written = QPrintTaskWriter::write(
            m_settings.getPath(), QPrintTaskWriter::makeFileName(), command);
    if (!written)
        emit alert(Texts::reportNotSent(name, written.reason));
    return bool(written);
}
