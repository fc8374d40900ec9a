// The amount text of an operation to kopecks. No text may lead to undefined behaviour, and a plain
// amount (up to seven digits of roubles, none or two of kopecks) comes out exact.

#include "providers/qprovider.h"
#include "taskcheck.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TaskCheck::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const qint64 kopecks = static_cast<qint64>(QProvider::convStringSummToMDE(text));

    static const QRegularExpression plain(QStringLiteral("^([0-9]{1,7})(?:[.,]([0-9]{2}))?$"));
    const QRegularExpressionMatch match = plain.match(text);
    if (!match.hasMatch())
        return 0;
    const qint64 expected = match.captured(1).toLongLong() * 100 + match.captured(2).toLongLong();
    if (kopecks != expected) {
        std::fprintf(stderr, "\"%s\" gave %lld kopecks, not %lld\n", qPrintable(text),
                     static_cast<long long>(kopecks), static_cast<long long>(expected));
        std::abort();
    }
    return 0;
}
