#include "base/texts.h"

QString Texts::acknowledge()
{
    return QStringLiteral("Прочитано");
}

QString Texts::moreWaiting(int count)
{
    return QStringLiteral("(ещё %1)").arg(count);
}
