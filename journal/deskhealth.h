#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// What the worker last saw of the desk's surroundings, for the window's health line: the
// transfer database, the receipts the register has not answered, the shared folder and the
// settings file. An empty error means the part was fine; a part not yet looked at says so.
struct DeskHealth
{
    bool transfersChecked = false;
    QString transfersError;
    QDateTime lastScan; // the last scan that read the database through, local time

    int waitingReceipts = 0; // fiscal receipts sent that have no answer yet
    QDateTime oldestWaiting; // when the oldest of them was sent (UTC); invalid when not known

    bool folderChecked = false;
    QString folder;
    QString folderError;

    bool settingsChecked = false;
    bool settingsFound = false; // a missing file means defaults
    QString settingsFile;
    QString settingsError;

    bool operator==(const DeskHealth &o) const
    {
        return transfersChecked == o.transfersChecked && transfersError == o.transfersError
                && lastScan == o.lastScan && waitingReceipts == o.waitingReceipts
                && oldestWaiting == o.oldestWaiting && folderChecked == o.folderChecked
                && folder == o.folder && folderError == o.folderError
                && settingsChecked == o.settingsChecked && settingsFound == o.settingsFound
                && settingsFile == o.settingsFile && settingsError == o.settingsError;
    }
    bool operator!=(const DeskHealth &o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(DeskHealth)
