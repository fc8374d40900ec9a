#include "bench.h"
#include "benchclock.h"
#include "benchoptions.h"

#include <QApplication>
#include <QTextStream>

#include <clocale>

int main(int argc, char *argv[])
{
    // The program's own locale set-up: numbers in receipts never follow the user's locale.
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "POSIX");
    // The window is measured, never shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchClock::start();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ostrel-bench"));

    BenchOptions options;
    QString message;
    int exitCode = 0;
    if (!options.parse(app.arguments(), &message, &exitCode)) {
        QTextStream(exitCode == 0 ? stdout : stderr) << message << Qt::endl;
        return exitCode;
    }
    return Bench(options).run();
}
