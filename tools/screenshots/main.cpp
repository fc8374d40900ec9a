// Fills a throw-away workspace with sample journal rows, opens the real main window and
// settings window in it and saves pictures of them:
//     xvfb-run -a ostrel-screenshots <output folder>

#include "journal/qunistreamdb.h"
#include "providers/receipttext.h"
#include "providers/transactioninfo.h"
#include "settings/xsettings.h"
#include "ui/healthline.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Builds one journal row. For the provider compared below, the control number is the id followed
// by "893", so 10481 gives "10481893"; for any other provider it is the id itself.
TransactionInfo sample(const QString &provider, quint64 trId, double summa, const QString &parties,
                       const QString &operation)
{
    TransactionInfo r;
    r.provider = provider;
    r.tr_id = trId;
    r.summa = summa;
    r.fio_from_to = parties;
    r.alter_control = provider == QLatin1String("Unistream") ? QStringLiteral("%1893").arg(trId)
                                                             : QString::number(trId);
    // Every row gets the same midnight timestamp. The totals search below sets that day as both
    // bounds, so all four rows fall inside it.
    r.datetime = QDateTime(QDate(2026, 12, 13), QTime());
    r.operation = operation;
    return r;
}
// Lets the layouts follow what was just set.
void settle()
{
    // Several rounds are needed, because one layout pass can post further layout requests, for
    // example a child that was resized by its parent's layout.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// The status bar as it is, and below it its health line three times as large.
QImage healthPicture(QStatusBar *bar, QWidget *line)
{
    settle(); // laid out for the pictures just set
    const QImage whole = bar->grab().toImage();
    // The copy is scaled to three times the line's size. The 8 extra rows of the canvas leave a
    // 4-pixel gap above and below it, and it sits 4 pixels from the right edge.
    const QImage close = line->grab().toImage().scaled(line->size() * 3);
    QImage picture(whole.width(), whole.height() + close.height() + 8, QImage::Format_RGB32);
    picture.fill(bar->palette().window().color());
    QPainter p(&picture);
    p.drawImage(0, 0, whole);
    p.drawImage(whole.width() - close.width() - 4, whole.height() + 4, close);
    return picture;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The output path is made absolute before the current directory moves into the workspace, so a
    // relative argument still refers to the folder the tool was started from.
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"))
                                .absolutePath();
    QDir().mkpath(out);

    QTemporaryDir workspace;
    // HOME and the current directory both point into the temporary workspace, which QTemporaryDir
    // removes when main returns.
    qputenv("HOME", QFile::encodeName(workspace.path()));
    QDir::setCurrent(workspace.path());
    {
        // The file is written into the workspace under a relative name. The block closes before
        // the window is built, so QSettings has flushed the file by then.
        QSettings s(QStringLiteral("unistream_converter.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/path"),
                   QString(workspace.path() + QStringLiteral("/shared")));
        s.setValue(QStringLiteral("Base/srvDB"), QString());
        s.setValue(QStringLiteral("Base/pathDB"),
                   QString(workspace.path() + QStringLiteral("/none.fdb")));
        s.setValue(QStringLiteral("SlipPrint/Address"),
                   QStringLiteral("г. Казань, ул. Баумана, 12"));
        s.setValue(QStringLiteral("SlipPrint/INN"), QStringLiteral("1655000000"));
        s.setValue(QStringLiteral("SlipPrint/Kassir"), QStringLiteral("Гарипова Л. Р."));
    }
    {
        // The journal is filled in its own scope, so this object is gone before the window is
        // created.
        QUnistreamDB journal;
        const QString transfer = ReceiptText::transferTypeName(0);
        const QList<TransactionInfo> rows = {
                sample(QStringLiteral("Unistream"), 10481, 15150,
                       QStringLiteral("Иванов И И (РОССИЯ) -> Петров П П (КИРГИЗИЯ)"), transfer),
                sample(QStringLiteral("Contact"), 7730021, 5050,
                       QStringLiteral("Ольга С -> Азамат У"),
                       QStringLiteral("Перевод без открытия счета")),
                sample(QStringLiteral("Unistream"), 10482, 3030,
                       QStringLiteral("Сидорова А В (РОССИЯ) -> Каримов Р Ш (ТАДЖИКИСТАН)"),
                       transfer),
                sample(QStringLiteral("Unistream"), 10483, 70700,
                       QStringLiteral("Ким Е Д (РОССИЯ) -> Ли В С (УЗБЕКИСТАН)"),
                       ReceiptText::transferTypeName(300)),
        };
        for (const auto &r : rows)
            journal.slotStoreTransactionOnDB(QVariant::fromValue(r));
        // Two receipts printed and answered by the register, two still waiting.
        const QList<QStringList> answered
                = {{QStringLiteral("1"), QStringLiteral("1187"), QStringLiteral("3520419876")},
                   {QStringLiteral("2"), QStringLiteral("1188"), QStringLiteral("0906112354")}};
        // Each answered row gets a task file name, is marked as printed, and then has the two
        // answer values stored under that same name; the other two rows stay unanswered.
        for (const QStringList &a : answered) {
            const QString task = QStringLiteral("print-sample-%1.txt").arg(a.at(0));
            journal.setFiskalCheckFName(a.at(0).toInt(), task);
            journal.slotMarkCheckAsPrinted(a.at(0).toInt());
            journal.saveFiskalInfoByCheck(task, a.at(1), a.at(2));
        }
    }

    MainWindow window;
    window.showCashierName(QStringLiteral("Любой кассир"));
    window.resize(1280, 420);
    window.showNormal();
    // Runs half a second after the event loop starts, when the window is already shown. Every
    // change below is followed by event processing before its picture is taken.
    QTimer::singleShot(500, &app, [&] {
        // The health line as on a desk where everything answers: the sample workspace has no
        // transfer database and no register server.
        window.workerThread()->stop(10000);
        auto *health = window.findChild<HealthLine *>();
        DeskHealth normal;
        normal.transfersChecked = true;
        normal.lastScan = QDateTime::currentDateTime();
        normal.folderChecked = true;
        normal.folder = workspace.path() + QStringLiteral("/shared");
        normal.settingsChecked = true;
        normal.settingsFound = true;
        normal.settingsFile
                = QDir::current().absoluteFilePath(QStringLiteral("unistream_converter.ini"));
        health->showHealth(normal);
        QApplication::processEvents();
        window.grab().save(out + QStringLiteral("/main-window.png"));
        // The status bar alone on a 1024-pixel screen: in order, then with the transfer
        // database out of reach and two receipts the register has not answered for minutes.
        window.resize(1024, 420);
        QApplication::processEvents();
        healthPicture(window.statusBar(), health).save(out + QStringLiteral("/health-normal.png"));
        DeskHealth warning = normal;
        warning.transfersError = QStringLiteral("Unable to complete network request to host");
        warning.waitingReceipts = 2;
        // 185 seconds is just over three minutes.
        warning.oldestWaiting = QDateTime::currentDateTimeUtc().addSecs(-185);
        health->showHealth(warning);
        QApplication::processEvents();
        healthPicture(window.statusBar(), health).save(out + QStringLiteral("/health-warning.png"));
        // Normal health is restored before the narrow whole-window picture, so that picture shows
        // no warnings.
        health->showHealth(normal);
        // The whole window on a 1024-pixel screen: the tool bar shows its pictures alone.
        settle();
        window.grab().save(out + QStringLiteral("/main-window-1024.png"));
        // A search over the whole journal, and the totals of its days in the box they come in.
        window.resize(1280, 420);
        // These widgets are looked up by object name, so renaming them in the window means
        // changing these strings as well.
        window.findChild<QLineEdit *>(QStringLiteral("searchField"))
                ->setText(QStringLiteral("ким"));
        window.findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
        settle();
        window.grab().save(out + QStringLiteral("/journal-search.png"));
        window.findChild<QPushButton *>(QStringLiteral("clearSearchButton"))->click();
        window.findChild<QDateEdit *>(QStringLiteral("searchFrom"))->setDate(QDate(2026, 12, 13));
        window.findChild<QDateEdit *>(QStringLiteral("searchTo"))->setDate(QDate(2026, 12, 13));
        // Replaced before the totals button is clicked. The box is shown, laid out and saved as a
        // picture, then answered Ok at once, so no dialog waits for a user.
        window.setAskFunction([&out](QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                     const QString &text, QMessageBox::StandardButtons buttons) {
            QMessageBox box(icon, title, text, buttons, parent);
            box.show();
            settle();
            box.grab().save(out + QStringLiteral("/journal-totals.png"));
            return QMessageBox::Ok;
        });
        window.findChild<QPushButton *>(QStringLiteral("totalsButton"))->click();
        XSettings *settings = window.settingsWindow();
        settings->showSettings();
        auto *tabs = settings->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        // One picture per settings tab, numbered from 1 in tab order.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            settings->grab().save(out + QStringLiteral("/settings-tab%1.png").arg(i + 1));
        }
        settings->hide();
        // From here on every question is answered Yes, so a confirmation asked while the window
        // closes needs no user.
        window.setAskFunction([](QWidget *, QMessageBox::Icon, const QString &, const QString &,
                                 QMessageBox::StandardButtons) { return QMessageBox::Yes; });
        window.close();
    });
    return app.exec();
}
