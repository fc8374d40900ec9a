#pragma once

#include "update/minisign.h"
#include "update/updatemanifest.h"

#include <QList>
#include <QString>

// The publisher's look at a release before it goes on the server, the way every desk will look:
// the manifest's signature by one of the keys, the manifest itself, and, when the file is at
// hand, its size and SHA-256.
class ReleaseCheck
{
public:
    struct Result
    {
        QString error; // empty: the release is good
        UpdateManifest manifest;
        QString trustedComment;
    };

    // manifestPath's signature is manifestPath + ".minisig"; filePath may be empty.
    static Result run(const QString &manifestPath, const QString &filePath,
                      const QList<Minisign::Key> &keys);
};
