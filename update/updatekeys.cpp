/*
 * Reads the key text embedded in the build; blank text yields no keys and a reason, and otherwise
 * parseKeys decides.
 */
#include "update/updatekeys.h"

#include "updatekeytext.h"

QList<Minisign::Key> UpdateKeys::builtIn(QString *error)
{
    const QByteArray text(ostrelUpdateKeys);
    if (text.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("this build has no update key (OSTREL_UPDATE_PUBLIC_KEY)");
        return {};
    }
    return Minisign::parseKeys(text, error);
}
