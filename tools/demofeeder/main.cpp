// ostrel-demo-feeder: the operator programs' side of the demo.
//
//   ostrel-demo-feeder [options] prepare WORKSPACE   transfer database and settings file
//   ostrel-demo-feeder [options] feed                one operation per interval, in turn a
//                                                    Unistream transfer and a Contact file
//
// The password may also come from the environment variable OSTREL_FB_PASSWORD.

#include "demofeeder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
// Prints the message on standard error and returns 2, the exit code main uses for every bad
// argument, the same code that showHelp(2) exits with.
int usageError(const QString &message)
{
    fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
}

// Parses the option's value as an int and, only when it is a number of zero or more, stores it in
// *value and returns true. Zero passes, which the --count default "0" relies on; text that is not
// a number, or a negative number, returns false and leaves *value unchanged.
bool readPositive(const QCommandLineParser &parser, const QCommandLineOption &option, int *value)
{
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    if (!ok || v < 0)
        return false;
    *value = v;
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel-demo-feeder"));
    qSetMessagePattern(QStringLiteral("[%{time yyyyMMdd hh:mm:ss.zzz}]: demo-feeder|"
                                      "%{if-critical}Critical: %{endif}%{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prepares the demo workspace and plays the operator programs: appends Unistream "
        "transfers to the FireBird transfer database and drops Contact task files into the "
        "shared folder while Ostrel runs."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("FireBird server (empty: embedded)."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Transfer database file (required)."),
                                      QStringLiteral("file"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name."),
                                  QStringLiteral("user"),
                                  QString::fromLatin1(TransferDbBuilder::defaultUser));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password."),
                                      QStringLiteral("password"));
    const QCommandLineOption shared(QStringLiteral("shared"),
                                    QStringLiteral("Shared folder (default: WORKSPACE/shared)."),
                                    QStringLiteral("folder"));
    const QCommandLineOption initial(QStringLiteral("initial"),
                                     QStringLiteral("Transfers of a new database."),
                                     QStringLiteral("n"), QStringLiteral("6"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("Milliseconds between two operations."),
                                      QStringLiteral("ms"), QStringLiteral("15000"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Operations to feed; 0 means until stopped."),
                                   QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({server, database, user, password, shared, initial, interval, count});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("prepare or feed"));
    parser.addPositionalArgument(QStringLiteral("workspace"),
                                 QStringLiteral("Workspace folder (prepare)."));
    // process() answers --help itself and ends the process on an unknown option, so the code below
    // only sees options declared above.
    parser.process(app);
    // The FireBird client catches SIGTERM, closes its connections and lets the process run on;
    // a handler installed before it is chained, so a stop ends the feeder at once.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });

    const QStringList args = parser.positionalArguments();
    // Both commands need --database, so a missing database, like a missing command, shows the help
    // and exits with code 2.
    if (args.isEmpty() || !parser.isSet(database))
        parser.showHelp(2);
    const QString command = args.at(0);

    DemoFeeder::Options options;
    options.server = parser.value(server);
    options.database = parser.value(database);
    options.user = parser.value(user);
    options.password = parser.value(password);
    // The password is taken from a non-empty --password first, then from OSTREL_FB_PASSWORD, then
    // from the builder's default.
    if (options.password.isEmpty())
        options.password = qEnvironmentVariable(
            "OSTREL_FB_PASSWORD", QString::fromLatin1(TransferDbBuilder::defaultPassword));
    int initialTransfers = 0;
    // The checks short-circuit in order, so the first bad value ends main with one shared message.
    // An interval of 0 is refused separately because readPositive lets zero through, while a count
    // of 0 stays valid and means feeding until stopped.
    if (!readPositive(parser, initial, &initialTransfers)
        || !readPositive(parser, interval, &options.intervalMs) || options.intervalMs == 0
        || !readPositive(parser, count, &options.count))
        return usageError(QStringLiteral("--initial, --interval and --count take numbers"));

    if (command == QLatin1String("prepare")) {
        if (args.size() < 2)
            return usageError(QStringLiteral("prepare needs the workspace folder"));
        // A relative workspace such as "demo" becomes absolute against the current folder, and the
        // shared folder then defaults to its "shared" subfolder unless --shared names another.
        const QString workspace = QDir(args.at(1)).absolutePath();
        options.sharedFolder = parser.isSet(shared)
                                   ? QDir(parser.value(shared)).absolutePath()
                                   : workspace + QStringLiteral("/shared");
        DemoFeeder feeder(options);
        // prepareWorkspace runs only if prepareDatabase succeeded; a failure of either gives exit
        // code 1, kept apart from the usage code 2.
        return feeder.prepareDatabase(initialTransfers) && feeder.prepareWorkspace(workspace) ? 0
                                                                                             : 1;
    }
    if (command == QLatin1String("feed")) {
        // feed has no workspace to default from, so --shared is required. mkpath creates any
        // missing parents and also succeeds when the folder is already there.
        if (!parser.isSet(shared))
            return usageError(QStringLiteral("feed needs --shared <folder>"));
        options.sharedFolder = QDir(parser.value(shared)).absolutePath();
        if (!QDir().mkpath(options.sharedFolder))
            return usageError(QStringLiteral("Cannot use the shared folder"));
        DemoFeeder feeder(options);
        // finished quits the event loop, so app.exec() returns and main ends with its code.
        QObject::connect(&feeder, &DemoFeeder::finished, &app, &QCoreApplication::quit);
        feeder.start();
        return app.exec();
    }
    // Any other command word shows the help and exits with code 2, so control never reaches the
    // end of main.
    parser.showHelp(2);
}
