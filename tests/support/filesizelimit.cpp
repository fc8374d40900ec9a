/*
 * Lowers the process's soft file-size limit for the object's lifetime and ignores SIGXFSZ, so a
 * write past the limit fails with EFBIG instead of ending the process. The destructor puts back
 * the old soft limit and handler only when the constructor succeeded.
 */
#include "filesizelimit.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        m_why = QStringLiteral("getrlimit(RLIMIT_FSIZE): ")
                + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_oldSoft = limit.rlim_cur;
    // The handler is swapped before setrlimit, and it is put back if that call fails.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        m_why = QStringLiteral("setrlimit(RLIMIT_FSIZE): ")
                + QString::fromLocal8Bit(std::strerror(errno));
        std::signal(SIGXFSZ, m_oldHandler);
        return;
    }
    m_active = true;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_active)
        return;
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_oldSoft);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

QString FileSizeLimit::refusalText()
{
    return QString::fromLocal8Bit(std::strerror(EFBIG));
}
