#pragma once

#include <QString>

#include <functional>

class SettingsStore;

// The worker's look at the settings file before each pass: a file that is there but cannot be
// read stops the pass, since nothing may be taken or printed under values the installer did not
// write. The cashier and the log hear of it once, not at every pass; the log also hears when the
// file reads again.
class SettingsGate
{
public:
    using AlertFunction = std::function<void(const QString &text)>;

    SettingsGate(SettingsStore &settings, AlertFunction alert);

    // Whether the pass may run.
    bool isOpen();

private:
    SettingsStore &m_settings;
    AlertFunction m_alert;
    bool m_told = false;
};
