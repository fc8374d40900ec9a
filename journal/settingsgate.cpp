/*
 * Checks before each pass whether the settings file can be read. A run of failed passes logs and
 * alerts the cashier only on its first pass. A recovery is logged only after a failure was
 * reported.
 */
#include "journal/settingsgate.h"

#include "base/texts.h"
#include "settings/settingsstore.h"

#include <QDebug>

SettingsGate::SettingsGate(SettingsStore &settings, AlertFunction alert)
    : m_settings(settings)
    , m_alert(std::move(alert))
{ }

bool SettingsGate::isOpen()
{
    if (m_settings.readableSnapshot()) {
        if (m_told)
            qInfo().noquote() << "Файл настроек снова читается, работа продолжается:"
                              << SettingsStore::filePath();
        // Cleared on every readable pass, so the next failure alerts the cashier again.
        m_told = false;
        return true;
    }
    qDebug() << "bool SettingsGate::isOpen()"
             << "Файл настроек не читается, проход пропущен";
    // The debug line is written on every failed pass; only the critical line and the alert wait
    // for m_told.
    if (!m_told) {
        const QString text
                = Texts::settingsUnreadable(SettingsStore::filePath(), m_settings.readError());
        qCritical().noquote() << text;
        m_alert(text);
        m_told = true;
    }
    return false;
}
