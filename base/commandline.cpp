#include "base/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {
const char *const textOptions[] = {"--version", "-v", "--help", "-h", "-?", "--help-all"};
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
    // Qt's own options (-platform, -style) are not the parser's: an unknown option is no error.
    parser.parse(arguments);

    CommandLine line;
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        line.m_action = Action::Help;
        line.m_text = versionText() + QLatin1Char('\n') + parser.helpText();
    } else if (parser.isSet(version)) {
        line.m_action = Action::Version;
        line.m_text = versionText() + QLatin1Char('\n');
    }
    return line;
}

QString CommandLine::versionText()
{
    return QStringLiteral("Ostrel " OSTREL_VERSION);
}
