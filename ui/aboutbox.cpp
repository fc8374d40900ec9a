#include "ui/aboutbox.h"

#include "base/commandline.h"
#include "base/messagehandler.h"
#include "base/qlogger.h"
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
    return QStringLiteral("О программе");
}

QString AboutBox::text()
{
    return QStringList {CommandLine::versionText(),
                        QStringLiteral("Сборка: " OSTREL_BUILD_DATE),
                        QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()),
                        QStringLiteral("Файл настроек: ") + SettingsStore::filePath(),
                        QStringLiteral("Журнал операций: ")
                                + QDir::toNativeSeparators(JournalStore::journalFile()),
                        QStringLiteral("Папка протоколов: ")
                                + QDir::toNativeSeparators(OstrelLog::fileWriter().folder())}
            .join(QLatin1Char('\n'));
}
