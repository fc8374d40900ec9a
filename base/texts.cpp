#include "base/texts.h"

QString Texts::acknowledge()
{
    return QStringLiteral("Прочитано");
}

QString Texts::moreWaiting(int count)
{
    return QStringLiteral("(ещё %1)").arg(count);
}

QString Texts::journalNotWritten(const QString &reason)
{
    return QStringLiteral("Журнал операций не принял запись, чек не отправлен на печать: %1")
            .arg(reason);
}
