/*
 * Swaps in a handler that discards every message; end() restores the saved handler, only on its
 * first call.
 */
#include "quietlog.h"

QuietLog::QuietLog()
    : m_previous(
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}))
{ }

QuietLog::~QuietLog()
{
    end();
}

void QuietLog::end()
{
    if (m_active)
        qInstallMessageHandler(m_previous);
    m_active = false;
}
