#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// What the worker last saw of the desk's surroundings, for the window's health line: the
// transfer database, the receipts the register has not answered, the shared folder, the
// settings file and the journal with its copies. An empty error means the part was fine; a part
// not yet looked at says so.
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

    QString journalFile;
    QString journalError; // why the journal is refused
    QDateTime lastBackup; // the newest copy of the journal; invalid when there is none
    QString lastBackupPath;
    QString backupError; // why the latest copy failed

    bool operator==(const DeskHealth &o) const
    {
        return transfersChecked == o.transfersChecked && transfersError == o.transfersError
                && lastScan == o.lastScan && waitingReceipts == o.waitingReceipts
                && oldestWaiting == o.oldestWaiting && folderChecked == o.folderChecked
                && folder == o.folder && folderError == o.folderError
                && settingsChecked == o.settingsChecked && settingsFound == o.settingsFound
                && settingsFile == o.settingsFile && settingsError == o.settingsError
                && journalFile == o.journalFile && journalError == o.journalError
                && lastBackup == o.lastBackup && lastBackupPath == o.lastBackupPath
                && backupError == o.backupError;
    }
    bool operator!=(const DeskHealth &o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(DeskHealth)
