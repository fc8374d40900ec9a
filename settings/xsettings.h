#pragma once

#include "settings/settingsstore.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
namespace Ui {
class XSettings;
}

// The settings window. The values themselves live in the settings store; the public getters
// forward to it, so the window can stand wherever a store is expected by the cashier's side.
class XSettings : public QMainWindow
{
    Q_OBJECT
public:
    using Values = SettingsStore::Values;

    // Tells the cashier; tests answer through their own function.
    using NotifyFunction
            = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    // Asks the cashier (and tells, with Ok alone).
    using AskFunction = std::function<QMessageBox::StandardButton(
            QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons)>;

    static constexpr const char *fileName = SettingsStore::fileName;

    explicit XSettings(QWidget *parent = nullptr);
    ~XSettings() override;

    void setNotifyFunction(NotifyFunction notify) { m_notify = std::move(notify); }
    // Questions and notices both go through ask.
    void setAskFunction(AskFunction ask);

    void showSettings();
    void fillFields();
    void saveFields();

    void readSettings();
    // True only when the file was written.
    bool writeSettings();

    Values snapshot();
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

    bool setStartSlipNum(qint64 num);

    SettingsStore &store() { return m_store; }

signals:
    void sigClearDB();
    void sigExitFromDialog();

private slots:
    void on_buttonBox_clicked(QAbstractButton *button);
    void on_pushButton_clicked();
    void on_cbSplitKassir_clicked(bool checked);

private:
    // Saves the fields; false, the cashier told why, when the file was not written.
    bool saveOrTell();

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
    SettingsStore m_store;
    NotifyFunction m_notify;
    AskFunction m_ask;
};
