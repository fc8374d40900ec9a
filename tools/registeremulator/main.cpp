/*
 * Parses the command line into RegisterEmulator::Options, starts the emulator and runs the Qt
 * event loop, in which all watching, polling and answering happens. Each bad value is reported on
 * standard error with exit code 2, and a failed start returns 1. Otherwise the process lives as
 * long as the event loop runs.
 */
#include "registeremulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Stores the option's value only when it parses as an int of zero or more, and otherwise returns
// false and leaves *value unchanged.
bool readNonNegative(const QCommandLineParser &parser, const QCommandLineOption &option, int *value)
{
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    if (!ok || v < 0)
        return false;
    *value = v;
    return true;
}

// Exit code 2 marks a usage error, kept apart from 1, which main returns when the emulator cannot
// start.
int usageError(const QString &message)
{
    fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel-register-emulator"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION));
    // Every log line carries a timestamp, "register-emulator|" and a label for its level, so a
    // run's log can be read next to the feeder's and Ostrel's.
    qSetMessagePattern(QStringLiteral("[%{time yyyyMMdd hh:mm:ss.zzz}]: register-emulator|"
                                      "%{if-debug}Debug: %{endif}%{if-info}Info: %{endif}"
                                      "%{if-warning}Warning: %{endif}%{if-critical}Critical: "
                                      "%{endif}%{if-fatal}Fatal: %{endif}%{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Stands in for the cash-register server: executes the print tasks that Ostrel writes "
            "into the shared folder on an emulated fiscal register and answers fiscal receipts."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption shared({QStringLiteral("s"), QStringLiteral("shared")},
                                    QStringLiteral("The shared folder to watch (required)."),
                                    QStringLiteral("folder"));
    // The default "register-emulator" is relative, so the journal ends up in that folder under the
    // current folder.
    const QCommandLineOption journal(
            {QStringLiteral("j"), QStringLiteral("journal")},
            QStringLiteral("Folder of the journal, the saved slips and the register's state."),
            QStringLiteral("folder"), QStringLiteral("register-emulator"));
    const QCommandLineOption shiftOpen(QStringLiteral("shift-open"),
                                       QStringLiteral("Open a shift at start if none is open."));
    const QCommandLineOption delay(QStringLiteral("answer-delay"),
                                   QStringLiteral("Write each answer this late."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption inSteps(QStringLiteral("answer-in-steps"),
                                     QStringLiteral("Open each answer, wait 100-500 ms, then "
                                                    "write and close it, as a slow server does."));
    const QCommandLineOption poll(QStringLiteral("poll"),
                                  QStringLiteral("Look at the folders this often besides the "
                                                 "change notices."),
                                  QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Inject a fault: none, no-answer, "
                                                  "malformed-answer or refuse."),
                                   QStringLiteral("kind"), QStringLiteral("none"));
    const QCommandLineOption faultCount(QStringLiteral("fault-count"),
                                        QStringLiteral("How many tasks the fault hits; 0 means "
                                                       "every one."),
                                        QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({shared, journal, shiftOpen, delay, inSteps, poll, fault, faultCount});
    parser.process(app);

    RegisterEmulator::Options options;
    if (!parser.isSet(shared))
        return usageError(QStringLiteral("The shared folder is required: --shared <folder>"));
    // Both paths are made absolute and normalised (no "." or "..", no doubled separators), so the
    // paths the emulator builds from them and writes to its log have a single form.
    options.sharedFolder = QDir::cleanPath(QDir(parser.value(shared)).absolutePath());
    options.journalFolder = QDir::cleanPath(QDir(parser.value(journal)).absolutePath());
    options.shiftOpen = parser.isSet(shiftOpen);
    if (!readNonNegative(parser, delay, &options.answerDelayMs))
        return usageError(QStringLiteral("--answer-delay takes milliseconds"));
    options.answerInSteps = parser.isSet(inSteps);
    // A poll of 0 is refused here; the constructor also raises any interval below 10 ms to 10.
    if (!readNonNegative(parser, poll, &options.pollIntervalMs) || options.pollIntervalMs == 0)
        return usageError(QStringLiteral("--poll takes milliseconds above 0"));
    // parseFault sets options.fault only for one of the four exact, lower-case names and returns
    // false for anything else.
    if (!RegisterEmulator::parseFault(parser.value(fault), &options.fault))
        return usageError(QStringLiteral("--fault takes none, no-answer, malformed-answer or "
                                         "refuse"));
    // The default 0 lets the fault hit every task it fits.
    if (!readNonNegative(parser, faultCount, &options.faultCount))
        return usageError(QStringLiteral("--fault-count takes a number of tasks"));

    RegisterEmulator emulator(options);
    // start() logs its own reason for failing, so main only returns 1.
    if (!emulator.start())
        return 1;
    return app.exec();
}
