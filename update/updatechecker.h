#pragma once

#include "update/minisign.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class SettingsStore;

// Announces a newer version of the program. The manifest named by the setting manifestUrl
// (empty: no checks) is a small JSON object {"version", "url", "size", "sha256", "info"}; it is
// read at start() and every six hours, with its minisign signature from the same address and
// ".minisig", and counts only when a key built into the program signed it; either is given up as
// soon as it passes its limit (UpdateManifest::maxBytes, signatureMaxBytes). A downloaded update
// runs only when its size and SHA-256 equal the signed ones.
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    enum class StartResult {
        Started, // verified and started
        Rejected, // hash differs or the file is unreadable; the file is deleted
        NotStarted, // verified, but the system did not start it
    };

    // settings is the owner's store; it is read again at every check.
    explicit UpdateChecker(SettingsStore *settings, QObject *parent = nullptr);
    ~UpdateChecker() override;

    // The keys a manifest must be signed by: the build's own unless a test sets others.
    void setKeys(const QList<Minisign::Key> &keys, const QString &whyNone);

    // Checks now and then every six hours.
    void start();
    bool isChecking() const;
    // The hash of the last announced version, lower-case hex; empty before an announcement.
    QString announcedSha256() const;

    // The program's own version (the project version it was built as).
    static QString currentVersion();
    // Compares dotted numeric versions as QVersionNumber does ("1.10" > "1.9", "1.0" ==
    // "1.0.0"); false when either is not such a version.
    static bool isNewer(const QString &candidate, const QString &current);
    // True when the file has size bytes and its SHA-256 equals sha256 (hex, any case); otherwise
    // the file is deleted.
    static bool verifyFile(const QString &filePath, const QString &sha256, qint64 size);
    // verifyFile, then Platform::startUpdate.
    static StartResult startVerified(const QString &filePath, const QString &sha256, qint64 size);

    // Texts for the cashier's message boxes.
    static QString messageTitle();
    static QString mismatchText();
    static QString downloadFailedText();

public slots:
    void checkNow();

signals:
    void sigNewVersion(QString url, QString info, QString sha256, qint64 size);

private slots:
    void manifestFinished();
    void signatureFinished();

private:
    // Starts the GET of url as m_reply; a body longer than limit is given up (m_tooLong).
    void fetch(const QUrl &url, qint64 limit);
    // A manifest whose signature holds: announced when it is well formed and newer.
    void take(const QByteArray &body);
    void dropManager();

    SettingsStore *m_settings;
    QNetworkAccessManager *m_manager = nullptr; // while a check runs
    QNetworkReply *m_reply = nullptr;
    bool m_tooLong = false; // m_reply was given up for its length
    QUrl m_manifestUrl;
    QTimer m_timer;
    QString m_sha256;
    QByteArray m_manifest; // while its signature is fetched
    QList<Minisign::Key> m_keys;
    QString m_noKeys; // why there are none
};
