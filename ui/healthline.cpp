/*
 * Turns a DeskHealth report into four pictures in a row: the databases (transfer database, journal
 * and its newest copy), the register's waiting receipts, the shared folder and the settings file.
 * showHealth stores the report in m_health and repaints every part, and showDatabases and
 * showRegister read only that stored copy. The register part is the only one that changes with
 * time: while receipts wait, a one-second timer calls showRegister again, so the age in its tip
 * grows and the part turns yellow once the wait reaches m_answerWaitMs. paint redraws a picture
 * only when its state or word changes, but sets the tool tip on every call.
 */
#include "ui/healthline.h"

#include "base/texts.h"
#include "ui/plaintooltip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVariant>

namespace {
QString time(const QDateTime &at)
{
    // An invalid date-time, such as a scan that never happened, gives the "never" text instead of
    // an empty string.
    return at.isValid() ? at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                        : Texts::healthNever();
}

QString age(qint64 ms)
{
    // Negative values, such as an oldest receipt stamped in the future, count as zero. Example:
    // 3725000 ms gives 3725 s, which is an hour or more, so "1:02:05"; 125000 ms gives "2:05".
    const qint64 s = qMax<qint64>(ms, 0) / 1000;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
                .arg(s / 3600)
                .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

HealthLine::HealthLine(QWidget *parent)
    : QWidget(parent)
    , m_transfers(new QLabel(this))
    , m_register(new QLabel(this))
    , m_folder(new QLabel(this))
    , m_settings(new QLabel(this))
    , m_tick(new QTimer(this))
{
    // The object names let each part be found by name or matched in a style sheet.
    setObjectName(QStringLiteral("healthLine"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const QList<QPair<QLabel *, QString>> parts = {{m_transfers, QStringLiteral("healthTransfers")},
                                                   {m_register, QStringLiteral("healthRegister")},
                                                   {m_folder, QStringLiteral("healthFolder")},
                                                   {m_settings, QStringLiteral("healthSettings")}};
    for (const auto &part : parts) {
        part.first->setObjectName(part.second);
        layout->addWidget(part.first);
    }
    // The timer is started and stopped only by showRegister.
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &HealthLine::showRegister);
    // Gives every part a picture and a tip before the first real report arrives.
    showHealth(DeskHealth());
}

// Repaints at once, so a changed limit shows without waiting for the next tick or report.
void HealthLine::setAnswerWait(int ms)
{
    m_answerWaitMs = ms;
    showRegister();
}

// Unknown leaves the switch, so the fallback below also covers any value outside the enum.
QString HealthLine::stateName(State state)
{
    switch (state) {
    case State::Ok:
        return QStringLiteral("ok");
    case State::Warning:
        return QStringLiteral("warning");
    case State::Failure:
        return QStringLiteral("failure");
    case State::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void HealthLine::showHealth(const DeskHealth &health)
{
    // Stored first because showDatabases and showRegister read m_health, not the argument.
    m_health = health;
    showDatabases();

    const QString folder = Texts::healthFolderWord();
    if (!health.folderChecked)
        paint(m_folder, HealthIcon::Glyph::Folder, State::Unknown, folder,
              Texts::healthFolderUnchecked());
    else if (health.folderError.isEmpty())
        paint(m_folder, HealthIcon::Glyph::Folder, State::Ok, folder,
              Texts::healthFolderOk(health.folder));
    else
        paint(m_folder, HealthIcon::Glyph::Folder, State::Failure, folder,
              Texts::healthFolderFailed(health.folderError, health.folder));

    const QString ini = Texts::healthSettingsWord();
    // The order decides: not read is grey; an error is red even when the file exists; a missing
    // file is only yellow.
    if (!health.settingsChecked)
        paint(m_settings, HealthIcon::Glyph::Gear, State::Unknown, ini,
              Texts::healthSettingsUnread());
    else if (!health.settingsError.isEmpty())
        paint(m_settings, HealthIcon::Glyph::Gear, State::Failure, ini,
              Texts::healthSettingsFailed(health.settingsError, health.settingsFile));
    else if (!health.settingsFound)
        paint(m_settings, HealthIcon::Glyph::Gear, State::Warning, ini,
              Texts::healthSettingsMissing(health.settingsFile));
    else
        paint(m_settings, HealthIcon::Glyph::Gear, State::Ok, ini,
              Texts::healthSettingsOk(health.settingsFile));
    showRegister();
}

void HealthLine::showDatabases()
{
    const DeskHealth &health = m_health;
    State state = State::Unknown;
    QString tip;
    // The transfer database sets the first state; the journal below can only make it worse.
    if (!health.transfersChecked) {
        tip = Texts::healthTransfersUnpolled();
    } else if (health.transfersError.isEmpty()) {
        state = State::Ok;
        tip = Texts::healthTransfersOk(time(health.lastScan));
    } else {
        state = State::Failure;
        tip = Texts::healthTransfersFailed(health.transfersError, time(health.lastScan));
    }
    // The journal beside it: a refused journal stops the desk, a failed copy wants a look.
    const QString copy = health.lastBackup.isValid()
            ? Texts::latestBackup(health.lastBackup, health.lastBackupPath)
            : Texts::noBackupYet();
    tip += QStringLiteral("\n\n");
    // Until the settings are checked the journal is reported as not looked at, and the state stays
    // as the transfer part left it.
    if (!health.settingsChecked) {
        tip += Texts::journalNotLookedAt();
    } else if (!health.journalError.isEmpty()) {
        // A refused journal is red whatever the transfer database reported.
        state = State::Failure;
        tip += Texts::journalHealthRefused(health.journalFile) + QLatin1Char('\n') + copy;
    } else {
        tip += Texts::journalHealthOk(health.journalFile) + QLatin1Char('\n');
        if (!health.backupError.isEmpty()) {
            tip += Texts::backupFailed(health.backupError) + QLatin1Char('\n');
            // A failed copy lowers green or grey to yellow but never lifts red: transfers Ok plus
            // a backup error gives Warning, transfers Failure plus a backup error stays Failure.
            if (state != State::Failure)
                state = State::Warning;
        }
        tip += copy;
    }
    paint(m_transfers, HealthIcon::Glyph::Database, state, Texts::healthDatabasesWord(), tip);
}

void HealthLine::showRegister()
{
    const int waiting = m_health.waitingReceipts;
    // Nothing waiting: the timer stops; the part is green once the settings are checked and grey
    // before.
    if (waiting <= 0) {
        m_tick->stop();
        paint(m_register, HealthIcon::Glyph::Receipt,
              m_health.settingsChecked ? State::Ok : State::Unknown, Texts::healthRegisterWord(),
              Texts::healthRegisterAnswered());
        return;
    }
    // start() on a running timer restarts it, so each report would push the next tick back.
    if (!m_tick->isActive())
        m_tick->start();
    const QDateTime oldest = m_health.oldestWaiting;
    // With no valid oldest time the wait counts as zero, so the part cannot turn yellow.
    const qint64 waited = oldest.isValid() ? oldest.msecsTo(QDateTime::currentDateTimeUtc()) : 0;
    QString tip = Texts::healthRegisterWaiting(waiting);
    if (oldest.isValid())
        tip += QLatin1Char('\n') + Texts::healthOldestWaiting(age(waited), time(oldest));
    // Example: with the 60000 ms default and the oldest receipt 75 s old, waited is 75000, so the
    // tip shows "1:15", adds the check hint and the part turns yellow.
    const bool late = oldest.isValid() && waited >= m_answerWaitMs;
    if (late)
        tip += QLatin1Char('\n') + Texts::healthRegisterCheck();
    paint(m_register, HealthIcon::Glyph::Receipt, late ? State::Warning : State::Ok,
          Texts::healthRegisterWaitingWord(waiting), tip);
}

void HealthLine::paint(QLabel *label, HealthIcon::Glyph glyph, State state, const QString &word,
                       const QString &tip)
{
    const QString name = stateName(state);
    // The timer calls this every second, so the drawing is skipped while state and word stay the
    // same.
    if (label->property("health").toString() != name || label->accessibleName() != word) {
        label->setProperty("health", name);
        label->setAccessibleName(word);
        // The number is the word after the first space: "ККМ 2" gives "2", "БД" gives an empty
        // string. The picture is drawn for the label's own device pixel ratio.
        label->setPixmap(HealthIcon::draw(glyph, state, word.section(QLatin1Char(' '), 1),
                                          label->devicePixelRatioF()));
    }
    // Error texts, paths and names in the tip come from outside.
    label->setToolTip(PlainToolTip::of(tip));
}
