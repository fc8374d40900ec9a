#pragma once

#include <QString>

// A full disk for this process, as the kernel enforces it: while the limit stands no file may
// grow past the given size, and a write that would is refused (EFBIG) instead of ending the
// process (SIGXFSZ ignored). Every thread is bound, so keep it to the one call under test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False when the machine refused the limit; why() says so, for a skipped test.
    bool isActive() const { return m_active; }
    QString why() const { return m_why; }

    // The system's own text for the refusal, as Qt reports it.
    static QString refusalText();

private:
    bool m_active = false;
    QString m_why;
    unsigned long long m_oldSoft = 0;
    void (*m_oldHandler)(int) = nullptr;
};
