#pragma once

#include "update/minisign.h"

#include <QList>

// The minisign public keys this build trusts for its updates, as the build named them.
class UpdateKeys
{
public:
    // None when the build named no key file (every update is then refused); the reason, when
    // the file named held no usable key, goes to error.
    static QList<Minisign::Key> builtIn(QString *error = nullptr);
};
