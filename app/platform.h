#pragma once

#include <QString>

// The operating-system specific parts of the program live here and only here.
namespace Platform {
// Starts a downloaded update: on Windows elevated through the shell (verb "runas"), elsewhere
// made executable and started detached. True when the system accepted the start.
bool startUpdate(const QString &filePath);
// The codec of the console that standard output goes to.
const char *consoleCodec();
} // namespace Platform
