#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// The settings file (unistream_converter.ini in the working folder), without any window. Every
// getter reads the file again, so a value saved by one instance reaches all others at their next
// read. Instances may be used from several threads; code that needs several values at once takes
// one snapshot().
class SettingsStore
{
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

    static constexpr const char *fileName = "unistream_converter.ini";

    SettingsStore();

    // Reads the file into the values held here.
    void readSettings();
    // Writes the values held here; true only when the file was written.
    bool writeSettings();

    // All values read fresh from the file in one pass (and held here from then on).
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

    // Stores the resume point with the other values held here; true when the file was written.
    bool setStartSlipNum(qint64 num);

    // The file's values, read without touching what this instance holds.
    static Values readFile();

private:
    mutable QMutex m_mutex;
    Values m_values;
};
