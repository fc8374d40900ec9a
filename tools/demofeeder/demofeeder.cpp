/*
 * Feeds a running demo. It prepares the transfer database and an ini file of settings, then on
 * each timer tick adds either a Contact task file or a Unistream transfer, alternating. m_fed
 * counts successful feeds and decides whose turn it is, so a failed feed is retried as the same
 * kind at the next tick. start() feeds once at once and then every interval; with a positive count
 * the timer stops and finished() is emitted once that many feeds have succeeded.
 */
#include "demofeeder.h"

#include "demodata.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

DemoFeeder::DemoFeeder(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_builder(options.server, options.database, options.user, options.password)
{
    // Contact references only grow, also across restarts of the demo: one file per two ticks
    // never catches up with the clock.
    m_nextReference = 10000000 + QDateTime::currentSecsSinceEpoch() % 80000000;
    m_timer.setInterval(options.intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DemoFeeder::tick);
}

bool DemoFeeder::prepareDatabase(int initialTransfers)
{
    // An existing database is kept as it is: no reference data and no first transfers are added to
    // it.
    if (m_builder.open()) {
        qDebug().noquote() << QStringLiteral("Transfer database \"%1\" is there, last transfer %2")
                                  .arg(m_options.database)
                                  .arg(m_builder.maxTransferId());
        return true;
    }
    if (!m_builder.create() || !DemoData::addReferenceData(m_builder)) {
        qCritical().noquote() << QStringLiteral("Cannot create the transfer database \"%1\": %2")
                                     .arg(m_options.database, m_builder.lastError());
        return false;
    }
    QList<TransferDbBuilder::Transfer> transfers;
    // Ids 1 to initialTransfers go in through one addTransfers() call; with 0 the list is empty.
    for (int id = 1; id <= initialTransfers; ++id)
        transfers << DemoData::transfer(id);
    if (!m_builder.addTransfers(transfers)) {
        qCritical().noquote() << QStringLiteral("Cannot add the first transfers: %1")
                                     .arg(m_builder.lastError());
        return false;
    }
    qDebug().noquote() << QStringLiteral("Transfer database \"%1\" created with %2 transfers")
                              .arg(m_options.database)
                              .arg(initialTransfers);
    return true;
}

bool DemoFeeder::prepareWorkspace(const QString &workspace)
{
    const QDir dir(workspace);
    if (!QDir().mkpath(dir.absolutePath()) || !QDir().mkpath(m_options.sharedFolder)) {
        qCritical().noquote()
            << QStringLiteral("Cannot create the workspace \"%1\"").arg(workspace);
        return false;
    }
    const QString file = dir.absoluteFilePath(QStringLiteral("unistream_converter.ini"));
    // An existing file is never rewritten, so edits made to it survive a restart.
    if (QFileInfo::exists(file))
        return true;

    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    s.setValue(QStringLiteral("path"), QDir(m_options.sharedFolder).absolutePath());
    s.setValue(QStringLiteral("srvDB"), m_options.server);
    s.setValue(QStringLiteral("pathDB"), m_options.database);
    s.setValue(QStringLiteral("userDB"), m_options.user);
    s.setValue(QStringLiteral("passwordDB"), m_options.password);
    s.setValue(QStringLiteral("startSlipNum"), 0);
    s.setValue(QStringLiteral("userId"), 0);
    s.setValue(QStringLiteral("splitKassir"), false);
    s.endGroup();
    s.beginGroup(QStringLiteral("Slip"));
    s.setValue(QStringLiteral("autoCheck"), true);
    s.setValue(QStringLiteral("comission"), 1.0);
    s.setValue(QStringLiteral("nalogNum"), 4);
    s.setValue(QStringLiteral("printComissionOnFR"), true);
    s.setValue(QStringLiteral("comissionContact"), 1.0);
    s.setValue(QStringLiteral("nalogNumContact"), 4);
    s.setValue(QStringLiteral("printComissionOnFRContact"), true);
    s.setValue(QStringLiteral("wideType"), false);
    s.endGroup();
    s.beginGroup(QStringLiteral("SlipPrint"));
    s.setValue(QStringLiteral("IsAutoSlip"), true);
    s.setValue(QStringLiteral("SNO"), QStringLiteral("ОСН"));
    s.setValue(QStringLiteral("FNS"), QStringLiteral("www.nalog.gov.ru"));
    s.setValue(QStringLiteral("User"), QStringLiteral("ООО \"Демо-Перевод\""));
    s.setValue(QStringLiteral("Address"), QStringLiteral("г. Москва, ул. Примерная, д. 1"));
    s.setValue(QStringLiteral("Kassir"), QStringLiteral("Смирнова Е.А."));
    s.setValue(QStringLiteral("INN"), QStringLiteral("7700000000"));
    s.setValue(QStringLiteral("SNKKT"), QStringLiteral("0000000000000001"));
    s.endGroup();
    // sync() writes the file now, so that status() tells whether it could be written.
    s.sync();
    if (s.status() != QSettings::NoError) {
        qCritical().noquote() << QStringLiteral("Cannot write \"%1\"").arg(file);
        return false;
    }
    // It holds the transfer database's password.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qDebug().noquote() << QStringLiteral("Settings written: %1").arg(file);
    return true;
}

void DemoFeeder::start()
{
    // Feeds at once rather than after the first interval; the first feed (m_fed 0) is a Contact
    // file.
    tick();
    m_timer.start();
}

void DemoFeeder::tick()
{
    // Even counts are Contact turns: feeds 0, 2 and 4 drop files, while 1, 3 and 5 add transfers.
    const bool contactTurn = m_fed % 2 == 0;
    if (contactTurn ? dropContactFile() : addTransfer())
        ++m_fed;
    // A count of 0 or less never stops the timer.
    if (m_options.count > 0 && m_fed >= m_options.count) {
        m_timer.stop();
        emit finished();
    }
}

bool DemoFeeder::addTransfer()
{
    // Opens only when closed, so a connection closed after a failure is made again here.
    if (!m_builder.isOpen() && !m_builder.open()) {
        qCritical().noquote() << QStringLiteral("Transfer database unreachable: %1")
                                     .arg(m_builder.lastError());
        return false;
    }
    // The new id follows the largest one in the database; a negative result counts as a failure
    // before anything is added.
    const int last = m_builder.maxTransferId();
    const TransferDbBuilder::Transfer t = DemoData::transfer(last + 1);
    if (last < 0 || !m_builder.addTransfers({t})) {
        qCritical().noquote()
            << QStringLiteral("Cannot add a transfer: %1").arg(m_builder.lastError());
        // Attach afresh at the next tick: the server may have been restarted.
        m_builder.close();
        return false;
    }
    qDebug().noquote() << QStringLiteral("Unistream transfer %1 added: %2 %3, %4 -> %5, cashier %6")
                              .arg(t.id)
                              .arg(t.amount, 0, 'f', 2)
                              .arg(t.currencyId == 1 ? QStringLiteral("RUB")
                                   : t.currencyId == 2 ? QStringLiteral("USD")
                                                       : QStringLiteral("EUR"),
                                   t.senderLastName, t.receiverLastName)
                              .arg(t.cashier);
    return true;
}

bool DemoFeeder::dropContactFile()
{
    const DemoData::ContactOperation op = DemoData::contactOperation(m_nextReference);
    if (!DemoData::writeContactFile(m_options.sharedFolder, op))
        return false;
    // Advanced only after a successful write, so a failed write is retried with the same
    // reference.
    ++m_nextReference;
    qDebug().noquote() << QStringLiteral("Contact operation %1 dropped: %2 %3, %4 -> %5")
                              .arg(op.reference)
                              .arg(op.amount, op.currency, op.senderLastName, op.receiverLastName);
    return true;
}
