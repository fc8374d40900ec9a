#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

// The settings file (unistream_converter.ini in the working folder), without any window. Every
// getter reads the file again, so a value saved by one instance reaches all others at their next
// read. Instances may be used from several threads; code that needs several values at once takes
// one snapshot().
//
// A missing file means defaults. A file that is there but cannot be read (not a regular file, a
// link to nothing, an open or read error, zero bytes, a format error) also reads as defaults,
// which the installer never wrote: readError() says so, and readableSnapshot() gives nothing.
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
        // The largest amount of a receipt the register takes, in roubles: an operation above it
        // is not printed without the cashier
        double amountLimit = 99999999.99;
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
        // Journal: 0 makes no daily copies of the journal, any other number one a day. The copies
        // are fiscal records and none is removed: the number no longer counts the ones kept.
        int backupsKept = 14;
    };

    // One reading of the file: its values, and why they cannot be trusted (empty when the file
    // was read or is missing).
    struct Reading
    {
        Values values;
        QString error;
    };

    static constexpr const char *fileName = "unistream_converter.ini";
    // The file's full path, for messages.
    static QString filePath();

    SettingsStore();

    // Reads the file into the values held here.
    void readSettings();
    // Writes the values held here; true only when the file was written, otherwise writeError()
    // says why.
    bool writeSettings();

    // All values read fresh from the file in one pass (and held here from then on).
    Values snapshot();
    // The same, or none when the file is there but cannot be read (readError() says why).
    std::optional<Values> readableSnapshot();
    // Why the file could not be read at the latest read; empty when it was read or is missing.
    QString readError() const;
    // Why the latest write failed; empty when it succeeded.
    QString writeError() const;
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

    // Stores the resume point with the file's other values; true when the file was written. A
    // file that cannot be read is not written over.
    bool setStartSlipNum(qint64 num);

    // The file's values, read without touching what this instance holds.
    static Values readFile();
    static Reading read();

private:
    static Reading parse();
    // Writes the values into the file; true when it holds them.
    static bool writeFile(const Values &values);
    void hold(const Reading &reading);

    mutable QMutex m_mutex;
    Values m_values;
    QString m_readError;
    QString m_writeError;
};
