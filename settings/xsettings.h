#pragma once

#include <QMainWindow>

class QAbstractButton;
namespace Ui {
class XSettings;
}
#include <QMutex>
#include <QString>
#include <QStringList>

// The settings store (unistream_converter.ini in the working folder) and the settings window.
// Every getter reads the file again, so a value saved by one instance reaches all others at
// their next read. The worker and the sources call their instances from two threads, so the
// members are guarded; code that needs several values at once takes one snapshot().
class XSettings : public QMainWindow
{
    Q_OBJECT
public:
    struct Values
    {
        // Base
        QString path;
        int startSlipNum = 0;
        QString pathDB;
        QString srvDB;
        int userId = 0;
        bool splitKassir = false;
        QString userDB;
        QString passwordDB;
        // Slip
        double comission = 0.0;
        QString yslovia;
        int nalogNum = 0;
        bool autoCheck = false;
        bool wideType = false;
        bool printComissionOnFR = false;
        double comissionContact = 0.0;
        QString ysloviaContact;
        int nalogNumContact = 0;
        bool printComissionOnFRContact = false;
        // Other
        QString printerName;
        // SlipPrint
        QString SNO;
        QString FNS;
        QString User;
        QString Address;
        QString Kassir;
        QString INN;
        QString SNKKT;
        bool IsAutoSlip = false;
        // Update
        QString manifestUrl;
    };

    static const char *const fileName;

    explicit XSettings(QWidget *parent = nullptr);
    ~XSettings() override;

    void showSettings();
    void fillFields();
    void saveFields();

    void readSettings();
    void writeSettings();

    // All values read fresh from the file in one pass.
    Values snapshot();
    // The values as last read or set, without touching the file.
    Values values() const;
    void setValues(const Values &values);

    QString getPath();
    QString getPathDB();
    QString getSrvDB();
    int getUserId();
    bool getSplitKassir();
    qint64 getStartSlipNum();
    double getComission();
    QStringList getYslovia();
    int getNalogNum();
    bool getAutoCheck();
    bool getWideType();
    double getComissionContact();
    QStringList getYsloviaContact();
    int getNalogNumContact();
    QString getManifestUrl();

    void setStartSlipNum(qint64 num);

signals:
    void sigClearDB();
    void sigExitFromDialog();

private slots:
    void on_buttonBox_clicked(QAbstractButton *button);
    void on_pushButton_clicked();
    void on_cbSplitKassir_clicked(bool checked);

private:
    Values readFile();

    // What the range-limited fields showed right after fillFields: a field the cashier did
    // not touch saves the stored value back, even one outside the field's range.
    struct Shown
    {
        int startSlipNum = 0;
        int userId = 0;
        int nalogNum = 0;
        int nalogNumContact = 0;
        double comission = 0.0;
        double comissionContact = 0.0;
    };

    Ui::XSettings *ui;
    Shown m_shown;

    mutable QMutex m_mutex;
    Values m_values;
    QString m_defaultYslovia;
    QString m_defaultYsloviaContact;
};
