#include "mainwindow.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tellovan:Marvesta"));
    resize(1066, 500);
    setMinimumSize(1000, 500);
}
