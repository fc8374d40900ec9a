#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class SettingsStore;

// Announces a newer version of the program. The manifest named by the setting manifestUrl
// (empty: no checks) is a small JSON object {"version", "url", "sha256", "info"}; it is read
// at start() and every six hours. A downloaded update runs only when its SHA-256 equals the
// announced one.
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

    // Checks now and then every six hours.
    void start();
    bool isChecking() const;
    // The hash of the last announced version, lower-case hex; empty before an announcement.
    QString announcedSha256() const;

    // The program's own version (the project version it was built as).
    static QString currentVersion();
    // Compares dotted numeric versions component by component ("1.10" > "1.9", "1.0" ==
    // "1.0.0"); false when either is not such a version.
    static bool isNewer(const QString &candidate, const QString &current);
    // True when the file's SHA-256 equals sha256 (hex, any case); otherwise the file is deleted.
    static bool verifyFile(const QString &filePath, const QString &sha256);
    // verifyFile, then Platform::startUpdate.
    static StartResult startVerified(const QString &filePath, const QString &sha256);

    // Texts for the cashier's message boxes.
    static QString messageTitle();
    static QString mismatchText();
    static QString downloadFailedText();

public slots:
    void checkNow();

signals:
    void sigNewVersion(QString url, QString info, QString sha256);

private slots:
    void manifestFinished();

private:
    SettingsStore *m_settings;
    QNetworkAccessManager *m_manager = nullptr; // while a check runs
    QNetworkReply *m_reply = nullptr;
    QUrl m_manifestUrl;
    QTimer m_timer;
    QString m_sha256;
};
