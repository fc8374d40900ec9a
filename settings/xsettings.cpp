#include "xsettings.h"

#include "resources.h"
#include "ui_xsettings.h"

#include <QDebug>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>

const char *const XSettings::fileName = "unistream_converter.ini";

namespace {
// The resource is read as UTF-8 up to a zero byte; a resource that cannot be opened keeps the
// previous text.
void loadResourceText(const QString &name, QString &text)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    text = QString::fromUtf8(bytes);
}

QStringList splitLines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}
} // namespace

XSettings::XSettings(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::XSettings)
{
    ostrelInitResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    readSettings();
}

XSettings::~XSettings()
{
    delete ui;
}

void XSettings::showSettings()
{
    qDebug() << "void XSettings::showSettings()";
    readSettings();
    fillFields();
    show();
}

void XSettings::fillFields()
{
    qDebug() << "void XSettings::fillFields()";
    const Values v = values();
    ui->sbStartCheckNum->setValue(v.startSlipNum);
    ui->leSrvDB->setText(v.srvDB);
    ui->lePath->setText(v.path);
    QDir().mkpath(v.path);
    ui->lePathDB->setText(v.pathDB);
    ui->sbUserId->setValue(v.userId);
    ui->cbSplitKassir->setChecked(v.splitKassir);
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
    Values v = values();
    // The worker advances the start number while the window is open; an untouched field
    // must not take it back.
    if (ui->sbStartCheckNum->value() != m_shown.startSlipNum)
        v.startSlipNum = ui->sbStartCheckNum->value();
    else
        v.startSlipNum = readFile().startSlipNum;
    v.srvDB = ui->leSrvDB->text();
    v.path = ui->lePath->text();
    v.pathDB = ui->lePathDB->text();
    if (ui->cbSplitKassir->isChecked() || ui->sbUserId->value() != m_shown.userId)
        v.userId = ui->sbUserId->value();
    v.splitKassir = ui->cbSplitKassir->isChecked();
    v.userDB = ui->leUserDB->text();
    v.passwordDB = ui->lePasswordDB->text();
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
    setValues(v);
}

void XSettings::on_buttonBox_clicked(QAbstractButton *button)
{
    switch (ui->buttonBox->standardButton(button)) {
    case QDialogButtonBox::Save:
        saveFields();
        writeSettings();
        hide();
        emit sigExitFromDialog();
        break;
    case QDialogButtonBox::Close:
        readSettings();
        hide();
        emit sigExitFromDialog();
        break;
    default:
        break;
    }
}

void XSettings::on_pushButton_clicked()
{
    saveFields();
    writeSettings();
    readSettings();
    fillFields();
    qDebug() << "Очистка БД";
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

XSettings::Values XSettings::readFile()
{
    QString yslovia;
    QString ysloviaContact;
    {
        QMutexLocker lock(&m_mutex);
        yslovia = m_defaultYslovia;
        ysloviaContact = m_defaultYsloviaContact;
    }
    loadResourceText(QStringLiteral(":/yslovia.txt"), yslovia);
    loadResourceText(QStringLiteral(":/ysloviaContact.txt"), ysloviaContact);

    Values v;
    QSettings s(QString::fromLatin1(fileName), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    v.startSlipNum = s.value(QStringLiteral("startSlipNum"), 0).toInt();
    v.srvDB = s.value(QStringLiteral("srvDB"), QStringLiteral("127.0.0.1")).toString();
    v.path = s.value(QStringLiteral("path"), QStringLiteral("C:\\Korvanta\\Checks")).toString();
    v.pathDB = s.value(QStringLiteral("pathDB"),
                       QStringLiteral("C:\\ProgramData\\Unistream\\Bank\\Data\\usdb.gdb"))
                   .toString();
    v.userId = s.value(QStringLiteral("userId"), 0).toInt();
    v.splitKassir = s.value(QStringLiteral("splitKassir"), false).toBool();
    v.userDB = s.value(QStringLiteral("userDB"), QStringLiteral("sysdba")).toString();
    v.passwordDB = s.value(QStringLiteral("passwordDB"), QStringLiteral("vartenhol")).toString();
    s.endGroup();

    s.beginGroup(QStringLiteral("Slip"));
    v.comission = s.value(QStringLiteral("comission"), QStringLiteral("0.0")).toDouble();
    v.yslovia = s.value(QStringLiteral("yslovia"), yslovia).toString();
    v.nalogNum = s.value(QStringLiteral("nalogNum"), QStringLiteral("4")).toInt();
    v.autoCheck = s.value(QStringLiteral("autoCheck"), false).toBool();
    v.wideType = s.value(QStringLiteral("wideType"), false).toBool();
    v.printComissionOnFR = s.value(QStringLiteral("printComissionOnFR"), true).toBool();
    v.comissionContact = s.value(QStringLiteral("comissionContact"), QStringLiteral("0.0"))
                             .toDouble();
    v.ysloviaContact = s.value(QStringLiteral("ysloviaContact"), ysloviaContact).toString();
    v.nalogNumContact = s.value(QStringLiteral("nalogNumContact"), QStringLiteral("4")).toInt();
    v.printComissionOnFRContact = s.value(QStringLiteral("printComissionOnFRContact"), true)
                                      .toBool();
    s.endGroup();

    s.beginGroup(QStringLiteral("Other"));
    v.printerName = s.value(QStringLiteral("printerName"), QString()).toString();
    s.endGroup();

    s.beginGroup(QStringLiteral("SlipPrint"));
    v.SNO = s.value(QStringLiteral("SNO"), QStringLiteral("ЕСН")).toString();
    v.FNS = s.value(QStringLiteral("FNS"), QStringLiteral("www.nalog.gov.ru")).toString();
    v.User = s.value(QStringLiteral("User"), QString()).toString();
    v.Address = s.value(QStringLiteral("Address"), QString()).toString();
    v.Kassir = s.value(QStringLiteral("Kassir"), QString()).toString();
    v.INN = s.value(QStringLiteral("INN"), QString()).toString();
    v.SNKKT = s.value(QStringLiteral("SNKKT"), QString()).toString();
    v.IsAutoSlip = s.value(QStringLiteral("IsAutoSlip"), false).toBool();
    s.endGroup();

    s.beginGroup(QStringLiteral("Update"));
    v.manifestUrl = s.value(QStringLiteral("manifestUrl"), QString()).toString();
    s.endGroup();

    QMutexLocker lock(&m_mutex);
    m_defaultYslovia = yslovia;
    m_defaultYsloviaContact = ysloviaContact;
    return v;
}

void XSettings::readSettings()
{
    const Values v = readFile();
    QMutexLocker lock(&m_mutex);
    m_values = v;
}

XSettings::Values XSettings::snapshot()
{
    const Values v = readFile();
    QMutexLocker lock(&m_mutex);
    m_values = v;
    return v;
}

XSettings::Values XSettings::values() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

void XSettings::setValues(const Values &values)
{
    QMutexLocker lock(&m_mutex);
    m_values = values;
}

void XSettings::writeSettings()
{
    qDebug() << "void XSettings::writeSettings()";
    const Values v = values();
    QSettings s(QString::fromLatin1(fileName), QSettings::IniFormat);
    qDebug() << "IsWritable" << s.isWritable();
    qDebug() << "Path" << fileName;

    s.beginGroup(QStringLiteral("Base"));
    s.setValue(QStringLiteral("path"), v.path);
    s.setValue(QStringLiteral("startSlipNum"), v.startSlipNum);
    s.setValue(QStringLiteral("pathDB"), v.pathDB);
    s.setValue(QStringLiteral("srvDB"), v.srvDB);
    s.setValue(QStringLiteral("userId"), v.userId);
    s.setValue(QStringLiteral("splitKassir"), v.splitKassir);
    s.setValue(QStringLiteral("userDB"), v.userDB);
    s.setValue(QStringLiteral("passwordDB"), v.passwordDB);
    s.endGroup();

    s.beginGroup(QStringLiteral("Other"));
    s.setValue(QStringLiteral("printerName"), v.printerName);
    s.endGroup();

    s.beginGroup(QStringLiteral("Slip"));
    s.setValue(QStringLiteral("comission"), v.comission);
    s.setValue(QStringLiteral("yslovia"), v.yslovia);
    s.setValue(QStringLiteral("nalogNum"), v.nalogNum);
    s.setValue(QStringLiteral("autoCheck"), v.autoCheck);
    s.setValue(QStringLiteral("wideType"), v.wideType);
    s.setValue(QStringLiteral("printComissionOnFR"), v.printComissionOnFR);
    s.setValue(QStringLiteral("comissionContact"), v.comissionContact);
    s.setValue(QStringLiteral("ysloviaContact"), v.ysloviaContact);
    s.setValue(QStringLiteral("nalogNumContact"), v.nalogNumContact);
    s.setValue(QStringLiteral("printComissionOnFRContact"), v.printComissionOnFRContact);
    s.endGroup();

    s.beginGroup(QStringLiteral("SlipPrint"));
    s.setValue(QStringLiteral("SNO"), v.SNO);
    s.setValue(QStringLiteral("FNS"), v.FNS);
    s.setValue(QStringLiteral("User"), v.User);
    s.setValue(QStringLiteral("Address"), v.Address);
    s.setValue(QStringLiteral("Kassir"), v.Kassir);
    s.setValue(QStringLiteral("INN"), v.INN);
    s.setValue(QStringLiteral("SNKKT"), v.SNKKT);
    s.setValue(QStringLiteral("IsAutoSlip"), v.IsAutoSlip);
    s.endGroup();

    s.beginGroup(QStringLiteral("Update"));
    s.setValue(QStringLiteral("manifestUrl"), v.manifestUrl);
    s.endGroup();

    s.sync();
    // The file holds the transfer-database password: readable by its owner alone.
    if (s.status() == QSettings::NoError)
        QFile::setPermissions(QString::fromLatin1(fileName),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString XSettings::getPath()
{
    return snapshot().path;
}

QString XSettings::getPathDB()
{
    return snapshot().pathDB;
}

QString XSettings::getSrvDB()
{
    return snapshot().srvDB;
}

int XSettings::getUserId()
{
    return snapshot().userId;
}

bool XSettings::getSplitKassir()
{
    return snapshot().splitKassir;
}

qint64 XSettings::getStartSlipNum()
{
    return snapshot().startSlipNum;
}

double XSettings::getComission()
{
    return snapshot().comission;
}

QStringList XSettings::getYslovia()
{
    return splitLines(snapshot().yslovia);
}

int XSettings::getNalogNum()
{
    return snapshot().nalogNum;
}

bool XSettings::getAutoCheck()
{
    return snapshot().autoCheck;
}

bool XSettings::getWideType()
{
    return snapshot().wideType;
}

double XSettings::getComissionContact()
{
    return snapshot().comissionContact;
}

QStringList XSettings::getYsloviaContact()
{
    return splitLines(snapshot().ysloviaContact);
}

int XSettings::getNalogNumContact()
{
    return snapshot().nalogNumContact;
}

QString XSettings::getManifestUrl()
{
    return snapshot().manifestUrl;
}

void XSettings::setStartSlipNum(qint64 num)
{
    {
        QMutexLocker lock(&m_mutex);
        m_values.startSlipNum = static_cast<int>(num);
    }
    writeSettings();
}
