#include "base/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {
const char *const textOptions[]
        = {"--version", "-v", "--help", "-h", "-?", "--help-all", "--export"};
} // namespace

bool CommandLine::asksForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : textOptions) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
            QCoreApplication::translate("CommandLine",
                                        "Ostrel: operations of Unistream and Contact for the cash "
                                        "desk's fiscal register."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption exportRange(
            QStringLiteral("export"),
            QCoreApplication::translate("CommandLine",
                                        "Writes the operations of the transfer dates FROM to TO "
                                        "(yyyy-MM-dd, both included) to FILE as CSV and ends: "
                                        "--export FROM TO FILE. The journal is only read."));
    parser.addOption(exportRange);
    // Qt's own options (-platform, -style) are not the parser's: an unknown option is no error.
    parser.parse(arguments);

    CommandLine line;
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        line.m_action = Action::Help;
        line.m_text = versionText() + QLatin1Char('\n') + parser.helpText();
    } else if (parser.isSet(version)) {
        line.m_action = Action::Version;
        line.m_text = versionText() + QLatin1Char('\n');
    } else if (parser.isSet(exportRange)) {
        // The three values follow the option itself: Qt's own options may stand elsewhere.
        const int at = arguments.indexOf(QStringLiteral("--export"));
        const QStringList values = arguments.mid(at + 1, 3);
        const QString format = QStringLiteral("yyyy-MM-dd");
        line.m_from = values.size() == 3 ? QDate::fromString(values.at(0), format) : QDate();
        line.m_to = values.size() == 3 ? QDate::fromString(values.at(1), format) : QDate();
        line.m_file = values.size() == 3 ? values.at(2) : QString();
        line.m_action = Action::Export;
        if (!line.m_from.isValid() || !line.m_to.isValid() || line.m_file.isEmpty()) {
            line.m_action = Action::Wrong;
            line.m_text = QStringLiteral("--export FROM TO FILE: даты в виде yyyy-MM-dd, затем "
                                         "имя файла\n");
        } else if (line.m_from > line.m_to) {
            line.m_action = Action::Wrong;
            line.m_text = QStringLiteral("--export: дата FROM позже даты TO\n");
        }
    }
    return line;
}

QString CommandLine::versionText()
{
    return QStringLiteral("Ostrel " OSTREL_VERSION);
}
