/*
 * Parses the command line into the option fields. Each numeric option is described once in a table
 * that carries its field, its --quick value and its minimum, so registering, quick sizing and
 * range checking all run through the same loops. After that, --only, --server and --keep are read.
 * Errors return false with a message and exitCode 2; help returns false with exitCode 0.
 */
#include "benchoptions.h"

#include <QCommandLineParser>

const QStringList BenchOptions::measurementNames
        = {QStringLiteral("catchup"), QStringLiteral("commits"), QStringLiteral("drop"),
           QStringLiteral("answer"),  QStringLiteral("journal"), QStringLiteral("idle"),
           QStringLiteral("stall"),   QStringLiteral("hang"),    QStringLiteral("split")};

namespace {
// One numeric option: target points at the field of this BenchOptions that it fills, quickValue is
// what --quick puts there, and minimum is the smallest accepted value.
struct Number
{
    QCommandLineOption option;
    int *target;
    int quickValue;
    int minimum;
};
} // namespace

bool BenchOptions::parse(const QStringList &arguments, QString *message, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Runs Ostrel's worker, journal and window on generated data (a FireBird transfer "
            "database through the server, Contact files, the register emulator) and prints "
            "one table of figures, each the median of the runs."));
    parser.addHelpOption();
    // The help text shows each field's value as it stands when parse is called, so the struct's
    // defaults appear there.
    const auto number = [](const QString &name, const QString &what, int value) {
        return QCommandLineOption(name, what + QStringLiteral(" (default %1).").arg(value),
                                  QStringLiteral("n"));
    };
    QList<Number> numbers = {
            {number(QStringLiteral("runs"), QStringLiteral("Runs of every measurement"), runs),
             &runs, 1, 1},
            {number(QStringLiteral("transfers"),
                    QStringLiteral("Transfers in the database of the catch-up"), transfers),
             &transfers, 200, 1},
            {number(QStringLiteral("commits"),
                    QStringLiteral("Single-row commits of the disk's reference loop"), commits),
             &commits, 100, 1},
            {number(QStringLiteral("drops"), QStringLiteral("Contact files dropped per run"),
                    drops),
             &drops, 10, 1},
            {number(QStringLiteral("answers"), QStringLiteral("Answers written per run"), answers),
             &answers, 10, 1},
            {number(QStringLiteral("interval"),
                    QStringLiteral("Milliseconds between drops and between answers"), intervalMs),
             &intervalMs, 250, 0},
            {number(QStringLiteral("idle"), QStringLiteral("Seconds of each idle measurement"),
                    idleSeconds),
             &idleSeconds, 2, 1},
            {number(QStringLiteral("small-journal"), QStringLiteral("Rows of the smaller journal"),
                    smallJournal),
             &smallJournal, 1000, 1},
            {number(QStringLiteral("big-journal"), QStringLiteral("Rows of the larger journal"),
                    bigJournal),
             &bigJournal, 10000, 1},
            {number(QStringLiteral("stall-limit"),
                    QStringLiteral("Milliseconds after which a GUI stall is ended"), stallLimitMs),
             &stallLimitMs, 2000, 100},
            {number(QStringLiteral("hang"),
                    QStringLiteral("Milliseconds a hanging transfer database holds each attach "
                                   "before it lets go"),
                    hangMs),
             &hangMs, 5000, 100},
    };
    for (const Number &n : qAsConst(numbers))
        parser.addOption(n.option);
    const QCommandLineOption quickOption(
            QStringLiteral("quick"),
            QStringLiteral("Tiny sizes and one run (numbers given as well still count)."));
    const QCommandLineOption onlyOption(
            QStringLiteral("only"),
            QStringLiteral("Only these measurements, comma-separated: %1.")
                    .arg(measurementNames.join(QStringLiteral(", "))),
            QStringLiteral("list"));
    const QCommandLineOption serverOption(
            QStringLiteral("server"),
            QStringLiteral("FireBird server of the transfer database (default %1).").arg(server),
            QStringLiteral("host"));
    const QCommandLineOption keepOption(
            QStringLiteral("keep"),
            QStringLiteral("Keep the work folder and the program's log, and say where they are."));
    parser.addOptions({quickOption, onlyOption, serverOption, keepOption});

    *exitCode = 2;
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return false;
    }
    // Help is reported as false with exitCode 0 so that the caller prints the text and stops.
    if (parser.isSet(QStringLiteral("help"))) {
        *message = parser.helpText();
        *exitCode = 0;
        return false;
    }
    // Any positional argument is refused; only the first one is named.
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("Unexpected argument: %1")
                           .arg(parser.positionalArguments().first());
        return false;
    }
    quick = parser.isSet(quickOption);
    // The quick value is set before the explicit value is read, so an explicit number wins:
    // --quick --runs 5 gives runs 5 and transfers 200.
    for (const Number &n : qAsConst(numbers)) {
        if (quick)
            *n.target = n.quickValue;
        if (!parser.isSet(n.option))
            continue;
        bool ok = false;
        const int value = parser.value(n.option).toInt(&ok);
        // Text that is not a number fails toInt. --interval accepts 0, but --stall-limit 50 is
        // refused with "--stall-limit wants a whole number of at least 100".
        if (!ok || value < n.minimum) {
            *message = QStringLiteral("--%1 wants a whole number of at least %2")
                               .arg(n.option.names().first())
                               .arg(n.minimum);
            return false;
        }
        *n.target = value;
    }
    if (parser.isSet(onlyOption)) {
        // Empty pieces are dropped and each name is trimmed, so "drop, idle," chooses drop and
        // idle; a repeated name is kept only once by the set.
        const QStringList names
                = parser.value(onlyOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : names) {
            // The message quotes the name as typed, surrounding spaces included.
            if (!measurementNames.contains(name.trimmed())) {
                *message = QStringLiteral("Unknown measurement \"%1\"; known: %2")
                                   .arg(name, measurementNames.join(QStringLiteral(", ")));
                return false;
            }
            measurements.insert(name.trimmed());
        }
    }
    if (parser.isSet(serverOption))
        server = parser.value(serverOption);
    keep = parser.isSet(keepOption);
    return true;
}
