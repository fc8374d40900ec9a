// The amount text of an operation to kopecks. No text may lead to undefined behaviour, and an
// amount as people write it comes out exact.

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

    // An amount as people write it: a sign, whole roubles, a point or a comma and any number of
    // fraction digits, of which the first two count (one digit counting tens), blanks around.
    static const QRegularExpression plain(
            QStringLiteral("^[ \\t]*(-?)([0-9]{0,15})(?:[.,]([0-9]*))?[ \\t]*$"));
    const QRegularExpressionMatch match = plain.match(text);
    if (!match.hasMatch())
        return 0;
    const qint64 magnitude = match.captured(2).toLongLong() * 100
            + match.captured(3).left(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    const qint64 expected = match.captured(1).isEmpty() ? magnitude : -magnitude;
    if (kopecks != expected) {
        std::fprintf(stderr, "\"%s\" gave %lld kopecks, not %lld\n", qPrintable(text),
                     static_cast<long long>(kopecks), static_cast<long long>(expected));
        std::abort();
    }
    return 0;
}
