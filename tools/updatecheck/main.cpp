// Checks a release before it is published, the way every desk will check it:
//     ostrel-update-check manifest.json [ostrel-1.1.0-setup.exe] [--key minisign.pub]
// The signature is manifest.json.minisig; without --key, the keys this build carries are used
// (build it with the release key, like the program). Ends with 0 when all is good, else 1.

#include "update/releasecheck.h"
#include "update/updatekeys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Checks an update's manifest, its minisign signature and the file it names."));
    parser.addHelpOption();
    const QCommandLineOption keyOption(QStringLiteral("key"),
                                       QStringLiteral("minisign public key file to check with"),
                                       QStringLiteral("file"));
    parser.addOption(keyOption);
    parser.addPositionalArgument(QStringLiteral("manifest"), QStringLiteral("the manifest"));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("the release's file"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.isEmpty() || args.size() > 2) {
        err << parser.helpText();
        return 1;
    }
    QString keyError;
    QList<Minisign::Key> keys;
    if (parser.isSet(keyOption)) {
        QFile file(parser.value(keyOption));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << file.fileName() << ": " << file.errorString() << '\n';
            return 1;
        }
        keys = Minisign::parseKeys(file.readAll(), &keyError);
    } else {
        keys = UpdateKeys::builtIn(&keyError);
    }
    if (keys.isEmpty()) {
        err << "no key: " << keyError << '\n';
        return 1;
    }
    const ReleaseCheck::Result result = ReleaseCheck::run(args.at(0), args.value(1), keys);
    if (!result.error.isEmpty()) {
        err << "refused: " << result.error << '\n';
        return 1;
    }
    out << "good: version " << result.manifest.version << ", " << result.manifest.url.fileName()
        << ", " << result.manifest.size << " bytes, sha256 " << result.manifest.sha256
        << "; trusted comment: " << result.trustedComment << '\n';
    if (args.size() < 2)
        out << "the file itself was not checked: name it after the manifest\n";
    return 0;
}
