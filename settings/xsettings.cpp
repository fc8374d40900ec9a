/*
 * The settings window shows the store's values in its fields, takes the cashier's edits back into
 * the store and writes the file, and passes each getter straight to the store. showSettings reads
 * the file, fills the fields and records in m_shown what the range-limited fields showed.
 * saveFields later compares against that record, so a field left untouched keeps the stored value.
 * Notices go through m_notify, which setAskFunction rebuilds on top of m_ask. Saving and clearing
 * both write the file first, and they stop and tell the cashier when it cannot be written.
 */
#include "settings/xsettings.h"

#include "base/texts.h"
#include "ui/questionbox.h"
#include "ui_xsettings.h"

#include <QDebug>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

XSettings::XSettings(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::XSettings)
{
    ui->setupUi(this);
    // Not a choice: the program always refuses a second copy on its journal.
    ui->cbIsSingleApp->setChecked(true);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Also builds m_notify, so notices work from construction onward.
    setAskFunction(&QuestionBox::ask);
}

void XSettings::setAskFunction(AskFunction ask)
{
    m_ask = std::move(ask);
    // This replaces any notify function set earlier, so a test that wants its own must call
    // setNotifyFunction after setAskFunction.
    m_notify = [this](QWidget *parent, const QString &title, const QString &text) {
        m_ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
    };
}

XSettings::~XSettings()
{
    delete ui;
}

void XSettings::showSettings()
{
    qDebug() << "void XSettings::showSettings()";
    // fillFields takes the values the store holds without touching the file, so the read must come
    // first.
    readSettings();
    fillFields();
    show();
    // A readable or missing file leaves this empty. Otherwise the fields just filled hold
    // defaults, and the cashier is told so.
    const QString unreadable = m_store.readError();
    if (!unreadable.isEmpty())
        m_notify(this, Texts::settingsTitle(),
                 Texts::settingsShownAsDefaults(SettingsStore::filePath(), unreadable));
}

void XSettings::fillFields()
{
    qDebug() << "void XSettings::fillFields()";
    const Values v = values();
    ui->sbStartCheckNum->setValue(v.startSlipNum);
    ui->leSrvDB->setText(v.srvDB);
    ui->lePath->setText(v.path);
    // Only a folder the installer named; the defaults of a file that cannot be read are not.
    if (m_store.readError().isEmpty())
        QDir().mkpath(v.path);
    ui->lePathDB->setText(v.pathDB);
    ui->sbUserId->setValue(v.userId);
    ui->cbSplitKassir->setChecked(v.splitKassir);
    // Split cashiers show user id 0 in a locked field, the same as on_cbSplitKassir_clicked.
    if (ui->cbSplitKassir->isChecked()) {
        ui->sbUserId->setValue(0);
        ui->sbUserId->setEnabled(false);
    } else {
        ui->sbUserId->setEnabled(true);
    }
    ui->leUserDB->setText(v.userDB);
    ui->lePasswordDB->setText(v.passwordDB);
    ui->sbCommisionAgent->setValue(v.comission);
    ui->txtYslovia->setPlainText(v.yslovia);
    ui->sbNalogNum->setValue(v.nalogNum);
    ui->cbAutoPrintCheck->setChecked(v.autoCheck);
    ui->cbWideTape->setChecked(v.wideType);

    ui->sbCommisionAgentContact->setValue(v.comissionContact);
    ui->txtYsloviaContact->setPlainText(v.ysloviaContact);
    ui->sbNalogNumContact->setValue(v.nalogNumContact);
    ui->cbPrintComissionOnFRContact->setChecked(v.printComissionOnFRContact);

    ui->leSNO->setText(v.SNO);
    ui->leFNS->setText(v.FNS);
    ui->leUser->setText(v.User);
    ui->leAddress->setText(v.Address);
    ui->leKassir->setText(v.Kassir);
    ui->leINN->setText(v.INN);
    ui->leSNKKT->setText(v.SNKKT);

    ui->cbAutoPrintSlip->setChecked(v.IsAutoSlip);
    ui->cbPrintComissionOnFR->setChecked(v.printComissionOnFR);
    ui->leManifestUrl->setText(v.manifestUrl);

    // These are read back from the boxes after they were set, so they hold what the boxes show
    // after clamping to their range. An unchanged box then compares equal, and saveFields keeps
    // the stored value.
    m_shown.startSlipNum = ui->sbStartCheckNum->value();
    m_shown.userId = ui->sbUserId->value();
    m_shown.nalogNum = ui->sbNalogNum->value();
    m_shown.nalogNumContact = ui->sbNalogNumContact->value();
    m_shown.comission = ui->sbCommisionAgent->value();
    m_shown.comissionContact = ui->sbCommisionAgentContact->value();
}

void XSettings::saveFields()
{
    qDebug() << "void XSettings::saveFields()";
    // Starting from the held values lets the fields this window does not edit, such as
    // printerName, amountLimit and backupsKept, pass through unchanged.
    Values v = values();
    // The worker advances the start number while the window is open; an untouched field
    // must not take it back.
    if (ui->sbStartCheckNum->value() != m_shown.startSlipNum)
        v.startSlipNum = ui->sbStartCheckNum->value();
    else
        v.startSlipNum = SettingsStore::readFile().startSlipNum;
    v.srvDB = ui->leSrvDB->text();
    v.path = ui->lePath->text();
    v.pathDB = ui->lePathDB->text();
    // With split cashier checked, the field is locked at 0, so 0 is stored even when the box looks
    // unchanged.
    if (ui->cbSplitKassir->isChecked() || ui->sbUserId->value() != m_shown.userId)
        v.userId = ui->sbUserId->value();
    v.splitKassir = ui->cbSplitKassir->isChecked();
    v.userDB = ui->leUserDB->text();
    v.passwordDB = ui->lePasswordDB->text();
    // One is added to both sides because qFuzzyCompare fails near zero. For example, 0.0 against
    // 0.0 becomes 1.0 against 1.0, which compares equal.
    if (!qFuzzyCompare(ui->sbCommisionAgent->value() + 1.0, m_shown.comission + 1.0))
        v.comission = ui->sbCommisionAgent->value();
    v.yslovia = ui->txtYslovia->toPlainText();
    if (ui->sbNalogNum->value() != m_shown.nalogNum)
        v.nalogNum = ui->sbNalogNum->value();
    v.autoCheck = ui->cbAutoPrintCheck->isChecked();
    v.wideType = ui->cbWideTape->isChecked();
    v.SNO = ui->leSNO->text();
    v.FNS = ui->leFNS->text();
    v.User = ui->leUser->text();
    v.Address = ui->leAddress->text();
    v.Kassir = ui->leKassir->text();
    v.INN = ui->leINN->text();
    v.SNKKT = ui->leSNKKT->text();
    v.IsAutoSlip = ui->cbAutoPrintSlip->isChecked();
    v.printComissionOnFR = ui->cbPrintComissionOnFR->isChecked();
    if (ui->sbNalogNumContact->value() != m_shown.nalogNumContact)
        v.nalogNumContact = ui->sbNalogNumContact->value();
    v.printComissionOnFRContact = ui->cbPrintComissionOnFRContact->isChecked();
    if (!qFuzzyCompare(ui->sbCommisionAgentContact->value() + 1.0, m_shown.comissionContact + 1.0))
        v.comissionContact = ui->sbCommisionAgentContact->value();
    v.ysloviaContact = ui->txtYsloviaContact->toPlainText();
    v.manifestUrl = ui->leManifestUrl->text();
    // This only holds the values; writeSettings puts them in the file.
    setValues(v);
}

void XSettings::on_buttonBox_clicked(QAbstractButton *button)
{
    switch (ui->buttonBox->standardButton(button)) {
    case QDialogButtonBox::Save:
        if (!saveOrTell())
            break; // the edits stay in the window for another try
        hide();
        emit sigExitFromDialog();
        break;
    case QDialogButtonBox::Close:
        // The edits are dropped and the file is read again, so the held values catch up with
        // anything written while the window was open.
        readSettings();
        hide();
        emit sigExitFromDialog();
        break;
    default:
        break;
    }
}

bool XSettings::saveOrTell()
{
    // Must run before the write so the file gets the window's values.
    saveFields();
    if (writeSettings())
        return true;
    m_notify(this, Texts::settingsTitle(),
             Texts::settingsNotSaved(SettingsStore::filePath(), m_store.writeError()));
    return false;
}

void XSettings::on_pushButton_clicked()
{
    // The number asked about is the one in the field, which may not be saved yet; saveOrTell saves
    // it below.
    if (m_ask(this, QMessageBox::Warning, Texts::clearTitle(),
              Texts::clearQuestion(ui->sbStartCheckNum->value()),
              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The journal starts over from the saved start number: without it, no clearing.
    if (!saveOrTell())
        return;
    // Reading back and refilling resets m_shown to the written values, so a later Save compares
    // against them.
    readSettings();
    fillFields();
    qDebug() << "Очистка БД";
    // Emitted only once the start number is in the file.
    emit sigClearDB();
}

void XSettings::on_cbSplitKassir_clicked(bool checked)
{
    if (checked) {
        ui->sbUserId->setValue(0);
        ui->sbUserId->setEnabled(false);
    } else {
        ui->sbUserId->setEnabled(true);
    }
}

void XSettings::readSettings()
{
    m_store.readSettings();
}

bool XSettings::writeSettings()
{
    return m_store.writeSettings();
}

XSettings::Values XSettings::snapshot()
{
    return m_store.snapshot();
}

XSettings::Values XSettings::values() const
{
    return m_store.values();
}

void XSettings::setValues(const Values &values)
{
    m_store.setValues(values);
}

QString XSettings::getPath()
{
    return m_store.getPath();
}

QString XSettings::getPathDB()
{
    return m_store.getPathDB();
}

QString XSettings::getSrvDB()
{
    return m_store.getSrvDB();
}

int XSettings::getUserId()
{
    return m_store.getUserId();
}

bool XSettings::getSplitKassir()
{
    return m_store.getSplitKassir();
}

qint64 XSettings::getStartSlipNum()
{
    return m_store.getStartSlipNum();
}

double XSettings::getComission()
{
    return m_store.getComission();
}

QStringList XSettings::getYslovia()
{
    return m_store.getYslovia();
}

int XSettings::getNalogNum()
{
    return m_store.getNalogNum();
}

bool XSettings::getAutoCheck()
{
    return m_store.getAutoCheck();
}

bool XSettings::getWideType()
{
    return m_store.getWideType();
}

double XSettings::getComissionContact()
{
    return m_store.getComissionContact();
}

QStringList XSettings::getYsloviaContact()
{
    return m_store.getYsloviaContact();
}

int XSettings::getNalogNumContact()
{
    return m_store.getNalogNumContact();
}

QString XSettings::getManifestUrl()
{
    return m_store.getManifestUrl();
}

// This writes through the store without the window's unsaved edits and without updating m_shown.
// That is why saveFields rereads the start number when its field is untouched.
bool XSettings::setStartSlipNum(qint64 num)
{
    return m_store.setStartSlipNum(num);
}
