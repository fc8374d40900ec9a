#include "base/commandline.h"

#include "base/texts.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {
// The options QGuiApplication, QApplication and the platform plugins take from the command line
// themselves, with one dash or two; they are Qt's, not mistakes.
const char *const qtOptionsWithValue[]
        = {"platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
           "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",
           "session",  "style",              "stylesheet",    "display", "name",
           "visual"};
const char *const qtFlags[] = {"reverse", "widgetcount", "testability", "nograb",
                               "dograb",  "sync",        "qdevel",      "qdebug"};
const char *const qtOptionsWithEquals[] = {"style=", "stylesheet=", "qmljsdebugger="};

// The name of an option without its dashes ("-platform" and "--platform": "platform"); empty
// for what is no option.
QString optionName(const QString &argument)
{
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")
        || argument == QLatin1String("--"))
        return QString();
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

// How many arguments a Qt option at arguments[i] takes, itself included; 0 when it is none.
int qtOptionLength(const QStringList &arguments, int i)
{
    const QString name = optionName(arguments.at(i));
    if (name.isEmpty())
        return 0;
    for (const char *option : qtFlags) {
        if (name == QLatin1String(option))
            return 1;
    }
    for (const char *option : qtOptionsWithEquals) {
        if (name.startsWith(QLatin1String(option)))
            return 1;
    }
    for (const char *option : qtOptionsWithValue) {
        if (name == QLatin1String(option))
            return i + 1 < arguments.size() ? 2 : 1;
    }
    return 0;
}

QString quoted(const QString &argument)
{
    return Texts::quotedArgument(argument);
}
} // namespace

bool CommandLine::asksForText(int argc, char *argv[])
{
    // Option names are ASCII, so the local encoding reads them right; the values are read again
    // from the application object.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parse(arguments).action() != Action::Run;
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Texts::commandLineDescription());
    // "-exprot" is one mistaken word, not six short options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption exportRange(QStringLiteral("export"), Texts::exportOptionHelp());
    parser.addOption(exportRange);
    const QCommandLineOption force(QStringLiteral("force"), Texts::forceOptionHelp());
    parser.addOption(force);

    // Qt's own options are Qt's: the parser sees the rest. The three values that follow
    // --export are taken as they are, whatever they look like.
    QStringList own = arguments.mid(0, 1);
    QStringList values;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--export") && values.isEmpty()) {
            own << arguments.at(i);
            values = arguments.mid(i + 1, 3);
            i += values.size();
            continue;
        }
        const int length = qtOptionLength(arguments, i);
        if (length > 0)
            i += length - 1;
        else
            own << arguments.at(i);
    }

    CommandLine line;
    // The help names the program as the application object knows it: without one (the plain
    // look of asksForText) only the action counts.
    const auto helpText = [&parser] {
        return QCoreApplication::instance() ? parser.helpText() : QString();
    };
    const auto usage = [&line, &helpText](const QString &what) {
        line.m_action = Action::Unknown;
        line.m_text = what + QLatin1Char('\n') + helpText();
    };
    if (!parser.parse(own)) {
        QString what = Texts::badOption(parser.errorText());
        const QStringList unknown = parser.unknownOptionNames();
        for (const QString &argument : qAsConst(own)) {
            const QString name = optionName(argument).section(QLatin1Char('='), 0, 0);
            if (!unknown.isEmpty() && name == unknown.first()) {
                what = Texts::unknownOption(quoted(argument));
                break;
            }
        }
        usage(what);
        return line;
    }
    const QStringList stray = parser.positionalArguments();
    if (!stray.isEmpty()) {
        usage(Texts::strayArgument(quoted(stray.first())));
        return line;
    }

    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        line.m_action = Action::Help;
        line.m_text = versionText() + QLatin1Char('\n') + helpText();
    } else if (parser.isSet(version)) {
        line.m_action = Action::Version;
        line.m_text = versionText() + QLatin1Char('\n');
    } else if (parser.isSet(exportRange)) {
        line.m_action = Action::Wrong;
        line.m_force = parser.isSet(force);
        const QString format = QStringLiteral("yyyy-MM-dd");
        if (values.size() != 3 || values.at(2).isEmpty()) {
            line.m_text = Texts::exportUsage() + QLatin1Char('\n');
            return line;
        }
        line.m_from = QDate::fromString(values.at(0), format);
        line.m_to = QDate::fromString(values.at(1), format);
        line.m_file = values.at(2);
        if (!line.m_from.isValid() || !line.m_to.isValid()) {
            const bool from = !line.m_from.isValid();
            line.m_text = Texts::exportNotDate(quoted(values.at(from ? 0 : 1)),
                                               from ? QStringLiteral("FROM") : QStringLiteral("TO"))
                    + QLatin1Char('\n');
        } else if (line.m_from > line.m_to) {
            line.m_text = Texts::exportDatesReversed(quoted(values.at(0)), quoted(values.at(1)))
                    + QLatin1Char('\n');
        } else {
            line.m_action = Action::Export;
        }
    } else if (parser.isSet(force)) {
        usage(Texts::forceWithoutExport());
    }
    return line;
}

QString CommandLine::versionText()
{
    return QStringLiteral("Ostrel " OSTREL_VERSION);
}
