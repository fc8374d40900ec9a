#include "mainwindow.h"
#include "messagehandler.h"

#include <QApplication>
#include <QLocale>

#include <clocale>

int main(int argc, char *argv[])
{
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "POSIX");
    const QByteArray lang = qgetenv("LANG");
    if (!lang.isEmpty())
        QLocale::setDefault(QLocale(QString::fromLatin1(lang)));

    qInstallMessageHandler(messageHandler);

    auto *app = new QApplication(argc, argv);
    auto *window = new MainWindow(nullptr);
    window->show();
    const int code = app->exec();
    delete window;
    delete app;
    return code;
}
