#pragma once

#include <QtGlobal>

// Drops every message logged while it is active, from every thread; for a test whose program
// parts log texts too large to be worth reading. The previous handler comes back with end() or
// at the end of the scope.
class QuietLog
{
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog &) = delete;
    QuietLog &operator=(const QuietLog &) = delete;

    void end();

private:
    QtMessageHandler m_previous;
    bool m_active = true;
};
