#pragma once

#include "settings/settingsstore.h"

#include <QString>
#include <QStringList>

// The HTML of a slip, the paper copy printed beside the fiscal receipt: a centred table with one
// cell per row. A row's lines follow its opening tag one per line, as the register server's
// renderer has always been given them.
class SlipBuilder
{
public:
    SlipBuilder();

    // The receipt's title, 12 points, centred.
    void title(const QString &text);
    void row(int points, const QStringList &lines);
    void centred(int points, const QStringList &lines);
    // One small centred row per line of a conditions text, empty lines included. The settings'
    // texts here and in fiscalData() are text, escaped: "ООО <Ромашка> & Ко" prints as written.
    void conditions(const QString &text);
    // The nine rows of the fiscal details; nothing while the register has not given the receipt
    // its fiscal mark.
    void fiscalData(const SettingsStore::Values &s, const QString &fMark, const QString &fNum);

    // The whole document, the table closed.
    QString html() const;

private:
    void add(const QString &opening, const QStringList &lines);

    QStringList m_lines;
};
