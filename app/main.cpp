#include "base/commandline.h"
#include "base/messagehandler.h"
#include "base/platform.h"
#include "base/texts.h"
#include "journal/journalexport.h"
#include "journal/journalstore.h"
#include "ui/journalguard.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace {
// The program's own texts in the cashier's language: translations/ostrel_<language>.qm beside
// the program, made from base/texts.cpp; without one they stay as written.
void installOwnTranslation(QCoreApplication *app)
{
    auto *own = new QTranslator(app);
    if (own->load(QLocale(), QStringLiteral("ostrel"), QStringLiteral("_"),
                  QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(own);
    else
        delete own;
}
} // namespace

int main(int argc, char *argv[])
{
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "POSIX");
    const QByteArray lang = qgetenv("LANG");
    if (!lang.isEmpty())
        QLocale::setDefault(QLocale(QString::fromLatin1(lang)));

    // A version, the options, an export or a mistake: answered without a window, the journal's
    // lock or the log file.
    if (CommandLine::asksForText(argc, argv)) {
        QCoreApplication core(argc, argv);
        installOwnTranslation(&core);
        const CommandLine line = CommandLine::parse(QCoreApplication::arguments());
        if (line.action() != CommandLine::Action::Run) {
            Platform::useParentConsole();
            if (line.action() == CommandLine::Action::Export) {
                const JournalExport::Result done
                        = JournalExport::write(line.exportFrom(), line.exportTo(),
                                               line.exportFile(), line.exportForce());
                if (done.error.isEmpty()) {
                    Platform::writeConsole(stdout,
                                           Texts::exportDone(done.rows, line.exportFile())
                                                   + QLatin1Char('\n'));
                    return 0;
                }
                Platform::writeConsole(stderr, Texts::exportFailed(done.error) + QLatin1Char('\n'));
                return 1;
            }
            if (line.action() == CommandLine::Action::Wrong) {
                Platform::writeConsole(stderr, line.text());
                return 1;
            }
            if (line.action() == CommandLine::Action::Unknown) {
                Platform::writeConsole(stderr, line.text());
                return CommandLine::unknownExitCode;
            }
            Platform::writeConsole(stdout, line.text());
            return 0;
        }
    }

    // The log file writer is made before the handler that feeds it: its first line, the log
    // folder, goes to Qt's own output.
    OstrelLog::fileWriter();
    qInstallMessageHandler(messageHandler);

    auto *app = new QApplication(argc, argv);
    // Standard buttons and dialogs in the cashier's language (Russian on a Russian system).
    auto *qtTranslator = new QTranslator(app);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString translations = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    if (qtTranslator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), translations))
        QApplication::installTranslator(qtTranslator);
    installOwnTranslation(app);
    // One copy per journal, held until the program ends: a second copy would take and print
    // every operation again. Taken before the window starts the worker.
    JournalGuard guard(JournalStore::journalFile());
    if (!guard.take()) {
        delete app;
        return JournalGuard::refusedExitCode;
    }
    // A stop asked by the system (shutdown, service manager, kill) closes the window the
    // regular way, without the question: the worker finishes its step and the journal stays
    // whole. Watched before the journal's check and before the window starts the worker, whose
    // database client installs handlers of its own for these signals.
    MainWindow *window = nullptr;
    bool stopped = false;
    Platform::watchTerminationRequests(app, [&window, &stopped] {
        stopped = true;
        if (window)
            window->closeWithoutQuestion();
        else
            QCoreApplication::quit();
    });
    // Before anything opens the journal: a damaged one is named to the cashier and not written.
    const QStringList alerts = guard.check();
    if (stopped) {
        delete app;
        return 0;
    }
    window = new MainWindow(nullptr);
    window->show();
    for (const QString &alert : alerts)
        window->slotShowAlert(alert);
    const int code = app->exec();
    delete window;
    delete app;
    return code;
}
