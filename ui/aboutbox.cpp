/*
 * Shows the about box: each trigger of the given action calls the ask function with an information
 * icon, an Ok button, title() and text(). text() joins six lines with newlines: the version, the
 * build date fixed at compile time, the running Qt version, and the settings file, journal file
 * and log folder, with paths in native separators.
 */
#include "ui/aboutbox.h"

#include "base/commandline.h"
#include "base/messagehandler.h"
#include "base/qlogger.h"
#include "base/texts.h"
#include "journal/journalstore.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QDir>
#include <QStringList>

AboutBox::AboutBox(QAction *action, UpdatePrompt::Ask ask, QObject *parent)
    : QObject(parent)
    , m_ask(std::move(ask))
{
    connect(action, &QAction::triggered, this,
            [this] { m_ask(QMessageBox::Information, title(), text(), QMessageBox::Ok); });
}

QString AboutBox::title()
{
    return Texts::aboutTitle();
}

QString AboutBox::text()
{
    return QStringList {
            CommandLine::versionText(),
            Texts::aboutBuild(QStringLiteral(OSTREL_BUILD_DATE)),
            Texts::aboutQt(QString::fromLatin1(qVersion())),
            Texts::aboutSettingsFile(SettingsStore::filePath()),
            Texts::aboutJournal(QDir::toNativeSeparators(JournalStore::journalFile())),
            Texts::aboutLogFolder(QDir::toNativeSeparators(OstrelLog::fileWriter().folder()))}
            .join(QLatin1Char('\n'));
}
