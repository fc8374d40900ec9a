#pragma once

#include "ui/updateprompt.h"

#include <QObject>
#include <QString>

class QAction;

// "О программе": the version, when it was built, the Qt it runs on and where its files are, for
// the installer and for a call to support.
class AboutBox : public QObject
{
    Q_OBJECT
public:
    // Shows the box through ask whenever action is triggered.
    AboutBox(QAction *action, UpdatePrompt::Ask ask, QObject *parent = nullptr);

    static QString title();
    static QString text();

private:
    UpdatePrompt::Ask m_ask;
};
