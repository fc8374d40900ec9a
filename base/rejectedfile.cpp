#include "base/rejectedfile.h"

#include <QFile>

std::optional<QString> RejectedFile::setAside(const QString &path, const QString &name)
{
    const QString base = name.isEmpty() ? path : name;
    const QString first = base + QStringLiteral(".rejected");
    if (QFile::rename(path, first))
        return first;
    // Renaming never replaces a file; a name already taken is skipped. The count bounds the
    // search on a folder where nothing can be renamed.
    for (int n = 2; n <= 1000; ++n) {
        const QString numbered = QStringLiteral("%1.%2.rejected").arg(base).arg(n);
        if (!QFile::exists(numbered))
            return QFile::rename(path, numbered) ? std::optional<QString>(numbered) : std::nullopt;
    }
    return std::nullopt;
}
