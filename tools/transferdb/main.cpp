// ostrel-transferdb: creates and fills Unistream-like FireBird transfer databases.
//
//   ostrel-transferdb [--server HOST] [--user U] [--password P] create DB
//   ostrel-transferdb [...] sample DB COUNT   new database, reference data and COUNT transfers
//   ostrel-transferdb [...] add DB [COUNT]    appends COUNT (1) sample transfers after the last
//
// The password may also come from the environment variable OSTREL_FB_PASSWORD.

#include "transferdbbuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {
int fail(const TransferDbBuilder &builder)
{
    // Prints the builder's last error to stderr and gives exit code 1.
    QTextStream(stderr) << builder.lastError() << '\n';
    return 1;
}

bool addSamples(TransferDbBuilder &builder, int from, int count)
{
    // Builds ids from to from + count - 1 and inserts them in one transaction; a count of zero or
    // less inserts nothing.
    QList<TransferDbBuilder::Transfer> transfers;
    for (int id = from; id < from + count; ++id)
        transfers << TransferDbBuilder::sampleTransfer(id);
    return builder.addTransfers(transfers);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates and fills Unistream-like FireBird transfer databases."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("FireBird server host (empty: embedded)."),
                                    QStringLiteral("host"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name."),
                                  QStringLiteral("user"),
                                  QString::fromLatin1(TransferDbBuilder::defaultUser));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password."),
                                      QStringLiteral("password"));
    parser.addOptions({server, user, password});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("create, sample or add"));
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("Database file."));
    parser.addPositionalArgument(QStringLiteral("count"), QStringLiteral("Transfers to add."));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // showHelp() exits the program with code 2 when the command or the database is missing.
    if (args.size() < 2)
        parser.showHelp(2);
    QString pass = parser.value(password);
    // An empty --password, whether left out or given empty, falls back to OSTREL_FB_PASSWORD and
    // then to the built-in default.
    if (pass.isEmpty())
        pass = qEnvironmentVariable("OSTREL_FB_PASSWORD",
                                    QString::fromLatin1(TransferDbBuilder::defaultPassword));
    TransferDbBuilder builder(parser.value(server), args.at(1), parser.value(user), pass);
    const QString command = args.at(0);
    // The count is 1 when it is left out; a count that is not a number converts to 0.
    const int count = args.size() > 2 ? args.at(2).toInt() : 1;

    if (command == QLatin1String("create"))
        return builder.create() ? 0 : fail(builder);
    if (command == QLatin1String("sample")) {
        // Order matters: create() leaves the database open, the reference data comes next, and
        // transfers then use ids 1 to count.
        if (!builder.create() || !builder.addSampleReferenceData()
            || !addSamples(builder, 1, count))
            return fail(builder);
        return 0;
    }
    if (command == QLatin1String("add")) {
        if (!builder.open())
            return fail(builder);
        const int last = builder.maxTransferId();
        // -1 means the query failed. The new ids follow the highest existing one, so with last 10
        // and count 3 it adds 11 to 13.
        if (last < 0 || !addSamples(builder, last + 1, count))
            return fail(builder);
        QTextStream(stdout) << "added " << last + 1 << ".." << last + count << '\n';
        return 0;
    }
    // An unknown command shows the help and exits with code 2.
    parser.showHelp(2);
}
