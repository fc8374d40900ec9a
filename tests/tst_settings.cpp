/*
 * Checks SettingsStore against the settings file in the current folder: its defaults, how it reads
 * hand-written and damaged files, and how it writes. Values is the plain record of all keys.
 * values() returns what the store already holds, snapshot() and readableSnapshot() read the file
 * again, and setValues followed by writeSettings saves it. readError and writeError say why either
 * side failed. Tests that damage the file record entryState() first, to show that a refused write
 * touched nothing. One test starts this same binary again, through main(), as a writer that a
 * fault point stops midway.
 */
#include "settings/settingsstore.h"
#include "testworld.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {
// How the settings entry stands: enough to tell that nothing was written over it.
QString entryState()
{
    // Gives the target for a link, "folder" for a directory, and otherwise size and modification
    // time in milliseconds, so a write or replacement of the entry changes the string.
    const QFileInfo info(QStringLiteral("unistream_converter.ini"));
    if (info.isSymLink())
        return "link to " + info.symLinkTarget();
    if (info.isDir())
        return QStringLiteral("folder");
    return QString("%1 bytes, %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

bool writeBytes(const QByteArray &bytes)
{
    // Writes raw bytes under the settings name, bypassing QSettings, to set up hand-written or
    // damaged files. It returns true only if every byte was written.
    QFile f(QStringLiteral("unistream_converter.ini"));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaultsWithoutFile();
    void defaultConditionsTexts_data();
    void defaultConditionsTexts();
    void savedValueReachesOtherInstance();
    void textInNumericKey();
    void firstWriteCreatesEveryKey();
    void writeLogsAndKeepsFilePrivate();
    void unwritableFileLeftUnchanged();
    void snapshotIsOneConsistentRead();
    void failedWriteIsReported();
    void everyKeyWrittenIsReadBack();
    void unreadableFileGivesNothing_data();
    void unreadableFileGivesNothing();
    void handWrittenFilesAreRead_data();
    void handWrittenFilesAreRead();
    void writeOverUnparsedFile();
    void newTextForTheOwnerFromItsFirstByte();
    void writeKeepsWhatItDoesNotKnow();
};

void TestSettings::defaultsWithoutFile()
{
    TestWorld world;
    // Built with no file present, the store reports its built-in defaults.
    SettingsStore s;
    QCOMPARE(s.getPath(), QStringLiteral("C:\\Korvanta\\Checks"));
    QCOMPARE(s.getPathDB(), QStringLiteral("C:\\ProgramData\\Unistream\\Bank\\Data\\usdb.gdb"));
    QCOMPARE(s.getSrvDB(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s.getNalogNum(), 4);
    QCOMPARE(s.getNalogNumContact(), 4);
    QCOMPARE(s.getComission(), 0.0);
    QCOMPARE(s.getComissionContact(), 0.0);
    QCOMPARE(s.getStartSlipNum(), qint64(0));
    const SettingsStore::Values v = s.snapshot();
    QVERIFY(v.printComissionOnFR);
    QVERIFY(v.printComissionOnFRContact);
    QVERIFY(!v.autoCheck);
    QVERIFY(!v.IsAutoSlip);
    QCOMPARE(v.SNO, QStringLiteral("ЕСН"));
    QCOMPARE(v.FNS, QStringLiteral("www.nalog.gov.ru"));
    QCOMPARE(v.userDB, QStringLiteral("sysdba"));
    QCOMPARE(v.passwordDB, QStringLiteral("vartenhol"));
    QVERIFY(v.manifestUrl.isEmpty());
    QCOMPARE(v.backupsKept, 14);
    // Reading the defaults creates no file.
    QVERIFY(!QFile::exists(QStringLiteral("unistream_converter.ini")));
}

void TestSettings::defaultConditionsTexts_data()
{
    QTest::addColumn<bool>("contact");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("phone");
    QTest::newRow("unistream")
            << false
            << "С условиями осуществления денежных переводов по Международной платежной системе "
               "денежных переводов ЮНИСТРИМ согласен."
            << "   8(800)333-22-44";
    QTest::newRow("contact")
            << true
            << "С условиями осуществления денежных переводов по Международной платежной системе "
               "денежных переводов КОНТАКТ согласен."
            << "   8(800)";
}

void TestSettings::defaultConditionsTexts()
{
    QFETCH(bool, contact);
    QFETCH(QString, first);
    QFETCH(QString, phone);
    TestWorld world;
    SettingsStore s;
    const QStringList lines = contact ? s.getYsloviaContact() : s.getYslovia();
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines.at(0), first);
    QCOMPARE(lines.at(1), QString());
    QCOMPARE(lines.at(3), phone);
    QCOMPARE(lines.at(4), QStringLiteral("   (круглосуточно)"));
    QCOMPARE(lines.at(5), QString());
    QCOMPARE(lines.at(6), QStringLiteral("ТЕЛЕФОН СЛУЖБЫ ПОДДЕРЖКИ КЛИЕНТОВ"));
    QCOMPARE(lines.at(7), QString());
}

void TestSettings::savedValueReachesOtherInstance()
{
    TestWorld world;
    SettingsStore reader;
    SettingsStore writer;
    // The reader has already read the defaults before the writer saves.
    QCOMPARE(reader.getPath(), QStringLiteral("C:\\Korvanta\\Checks"));

    SettingsStore::Values v = writer.values();
    v.path = world.shared();
    v.Address = QStringLiteral("г. Москва, ул. Тверская, 1");
    v.yslovia = QStringLiteral("строка 1\nстрока 2");
    writer.setValues(v);
    writer.writeSettings();

    // After the writer saves, the reader's getters return the new values, and yslovia is split at
    // the line feed into a list.
    QCOMPARE(reader.getPath(), world.shared());
    QCOMPARE(reader.getYslovia(),
             QStringList({QStringLiteral("строка 1"), QStringLiteral("строка 2")}));
    QCOMPARE(reader.values().Address, QStringLiteral("г. Москва, ул. Тверская, 1"));
    SettingsStore afterRestart;
    QCOMPARE(afterRestart.values().Address, QStringLiteral("г. Москва, ул. Тверская, 1"));

    // setStartSlipNum writes the file itself, so the writer sees 1234 without a write of its own.
    reader.setStartSlipNum(1234);
    QCOMPARE(writer.getStartSlipNum(), qint64(1234));
    QCOMPARE(writer.getPath(), world.shared()); // the setter carried the other values along
}

void TestSettings::textInNumericKey()
{
    TestWorld world;
    // Text in numeric keys reads as 0, not as the default 4 that nalogNum has when missing.
    world.writeSettings({{QStringLiteral("Slip/comission"), QStringLiteral("abc")},
                         {QStringLiteral("Slip/nalogNum"), QStringLiteral("abc")},
                         {QStringLiteral("Base/startSlipNum"), QStringLiteral("abc")}});
    SettingsStore s;
    QCOMPARE(s.getComission(), 0.0);
    QCOMPARE(s.getNalogNum(), 0);
    QCOMPARE(s.getStartSlipNum(), qint64(0));
}

void TestSettings::firstWriteCreatesEveryKey()
{
    TestWorld world;
    SettingsStore s;
    // A write with nothing changed still puts every key into the file.
    s.writeSettings();
    QSettings file(QStringLiteral("unistream_converter.ini"), QSettings::IniFormat);
    const QStringList expected = {"Base/path",
                                  "Base/startSlipNum",
                                  "Base/pathDB",
                                  "Base/srvDB",
                                  "Base/userId",
                                  "Base/splitKassir",
                                  "Other/printerName",
                                  "Slip/comission",
                                  "Slip/yslovia",
                                  "Slip/nalogNum",
                                  "Slip/autoCheck",
                                  "Slip/wideType",
                                  "Slip/printComissionOnFR",
                                  "Slip/comissionContact",
                                  "Slip/ysloviaContact",
                                  "Slip/nalogNumContact",
                                  "Slip/printComissionOnFRContact",
                                  "SlipPrint/SNO",
                                  "SlipPrint/FNS",
                                  "SlipPrint/User",
                                  "SlipPrint/Address",
                                  "SlipPrint/Kassir",
                                  "SlipPrint/INN",
                                  "SlipPrint/SNKKT",
                                  "SlipPrint/IsAutoSlip"};
    // Counting the list guards the list itself against a dropped entry.
    QCOMPARE(expected.size(), 25);
    for (const QString &key : expected)
        QVERIFY2(file.contains(key), qPrintable(key));
    QCOMPARE(file.value(QStringLiteral("Slip/nalogNum")).toInt(), 4);
    // The default condition text has eight lines, so its single stored value holds seven line
    // feeds.
    QCOMPARE(file.value(QStringLiteral("Slip/yslovia")).toString().count(QLatin1Char('\n')), 7);
}

void TestSettings::writeLogsAndKeepsFilePrivate()
{
    TestWorld world;
    SettingsStore s;
    // Each ignoreMessage fails the test if its debug line is not logged, so all three lines are
    // required.
    QTest::ignoreMessage(QtDebugMsg, "void XSettings::writeSettings()");
    QTest::ignoreMessage(QtDebugMsg, "IsWritable true");
    QTest::ignoreMessage(QtDebugMsg, "Path unistream_converter.ini");
    QVERIFY(s.writeSettings());
    // The written file has no read bits for group or others.
    QCOMPARE(QFile::permissions(QStringLiteral("unistream_converter.ini"))
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void TestSettings::unwritableFileLeftUnchanged()
{
    TestWorld world;
    // A file that even root cannot write: the settings name is a link to a read-only kernel file.
    QVERIFY(QFile::link(QStringLiteral("/proc/version"),
                        QStringLiteral("unistream_converter.ini")));
    QFile probe(QStringLiteral("unistream_converter.ini"));
    // If the link opens for writing, the premise does not hold and the test is skipped.
    if (probe.open(QIODevice::ReadWrite))
        QSKIP("this machine lets the process write /proc/version");
    QFile original(QStringLiteral("/proc/version"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    SettingsStore s;
    SettingsStore::Values v = s.values();
    v.path = QStringLiteral("/elsewhere");
    s.setValues(v);
    QTest::ignoreMessage(QtDebugMsg, "void XSettings::writeSettings()");
    QTest::ignoreMessage(QtDebugMsg, "IsWritable false");
    QTest::ignoreMessage(QtDebugMsg, "Path unistream_converter.ini");
    // writeSettings returns false and logs IsWritable false. The target's text stays unchanged and
    // the entry stays a link.
    QVERIFY(!s.writeSettings());
    QFile f(QStringLiteral("/proc/version"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QVERIFY(QFileInfo(QStringLiteral("unistream_converter.ini")).isSymLink());
}

void TestSettings::snapshotIsOneConsistentRead()
{
    TestWorld world;
    world.writeSettings({{QStringLiteral("Slip/comission"), 1.5},
                         {QStringLiteral("Slip/wideType"), true},
                         {QStringLiteral("SlipPrint/INN"), QStringLiteral("7701234567")}});
    SettingsStore s;
    world.writeSettings({{QStringLiteral("Slip/comission"), 2.25}});
    QCOMPARE(s.values().comission, 1.5); // not re-read yet
    // snapshot() reads the file anew and gives 2.25, while the keys left out of the second write
    // still read as before.
    const SettingsStore::Values v = s.snapshot();
    QCOMPARE(v.comission, 2.25);
    QVERIFY(v.wideType);
    QCOMPARE(v.INN, QStringLiteral("7701234567"));
}

void TestSettings::failedWriteIsReported()
{
    TestWorld world;
    // A folder where the file should be: nothing can be written there, whoever runs the test.
    QVERIFY(QDir().mkdir(QStringLiteral("unistream_converter.ini")));
    SettingsStore s;
    SettingsStore::Values v = s.values();
    v.startSlipNum = 42;
    s.setValues(v);
    // The full write and setStartSlipNum both report failure, and the static readFile still gives
    // 0.
    QVERIFY(!s.writeSettings());
    QVERIFY(!s.setStartSlipNum(43));
    QCOMPARE(SettingsStore::readFile().startSlipNum, 0);
}

void TestSettings::everyKeyWrittenIsReadBack()
{
    TestWorld world;
    SettingsStore writer;
    // The fields get values away from their defaults, e.g. nalogNum 2 against 4 and backupsKept 30
    // against 14, so a key lost on the way reads back differently.
    SettingsStore::Values v;
    v.path = "/shared";
    v.startSlipNum = 17;
    v.pathDB = "/data/t.fdb";
    v.srvDB = "10.0.0.1";
    v.userId = 5;
    v.splitKassir = true;
    v.userDB = "reader";
    v.passwordDB = "secret";
    v.comission = 1.125;
    v.yslovia = "a\nb";
    v.nalogNum = 2;
    v.autoCheck = true;
    v.wideType = true;
    v.printComissionOnFR = false;
    v.comissionContact = 0.57;
    v.ysloviaContact = "c, d";
    v.nalogNumContact = 3;
    v.printComissionOnFRContact = false;
    v.printerName = "printer";
    v.SNO = "УСН";
    v.FNS = "nalog.ru";
    v.User = "ООО Ромашка";
    v.Address = "г. Москва, ул. Тверская, 1";
    v.Kassir = "Сидорова";
    v.INN = "7701234567";
    v.SNKKT = "0001";
    v.IsAutoSlip = true;
    v.manifestUrl = "https://example.org/m.json";
    v.backupsKept = 30;
    writer.setValues(v);
    QVERIFY(writer.writeSettings());
    // Text is kept as UTF-8, which a build with either Qt reads.
    QFile file(QStringLiteral("unistream_converter.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The Cyrillic value appears as raw UTF-8 bytes, not in an escaped form.
    QVERIFY(file.readAll().contains(QString("Kassir=Сидорова\n").toUtf8()));
    // readFile is static, so each comparison goes through the file rather than through the
    // writer's memory.
    const SettingsStore::Values r = SettingsStore::readFile();
    QCOMPARE(r.path, v.path);
    QCOMPARE(r.startSlipNum, v.startSlipNum);
    QCOMPARE(r.pathDB, v.pathDB);
    QCOMPARE(r.srvDB, v.srvDB);
    QCOMPARE(r.userId, v.userId);
    QCOMPARE(r.splitKassir, v.splitKassir);
    QCOMPARE(r.userDB, v.userDB);
    QCOMPARE(r.passwordDB, v.passwordDB);
    QCOMPARE(r.comission, v.comission);
    QCOMPARE(r.yslovia, v.yslovia);
    QCOMPARE(r.nalogNum, v.nalogNum);
    QCOMPARE(r.autoCheck, v.autoCheck);
    QCOMPARE(r.wideType, v.wideType);
    QCOMPARE(r.printComissionOnFR, v.printComissionOnFR);
    QCOMPARE(r.comissionContact, v.comissionContact);
    QCOMPARE(r.ysloviaContact, v.ysloviaContact);
    QCOMPARE(r.nalogNumContact, v.nalogNumContact);
    QCOMPARE(r.printComissionOnFRContact, v.printComissionOnFRContact);
    QCOMPARE(r.printerName, v.printerName);
    QCOMPARE(r.SNO, v.SNO);
    QCOMPARE(r.FNS, v.FNS);
    QCOMPARE(r.User, v.User);
    QCOMPARE(r.Address, v.Address);
    QCOMPARE(r.Kassir, v.Kassir);
    QCOMPARE(r.INN, v.INN);
    QCOMPARE(r.SNKKT, v.SNKKT);
    QCOMPARE(r.IsAutoSlip, v.IsAutoSlip);
    QCOMPARE(r.manifestUrl, v.manifestUrl);
    QCOMPARE(r.backupsKept, v.backupsKept);
}

void TestSettings::unreadableFileGivesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // the start of readError()
    // The kind decides the setup in the test body. For folder and pipe the bytes are unused, and
    // for a link they hold the target. A private file has the bytes written and its read
    // permission removed, and a plain file has the bytes written as they are.
    QTest::newRow("folder in its place") << "folder" << QByteArray() << "на месте файла папка";
    QTest::newRow("link to nothing")
            << "link" << QByteArray("gone.ini") << "ссылка на несуществующий ";
    // A regular file that cannot be read, whoever runs the test: the reader's own memory file.
    QTest::newRow("link to an unreadable file")
            << "link" << QByteArray("/proc/self/mem") << "ошибка чтения: ";
    QTest::newRow("named pipe") << "pipe" << QByteArray() << "не обычный файл";
    QTest::newRow("no read permission")
            << "private" << QByteArray("[Base]\npath=/x\n") << "не открывается: ";
    QTest::newRow("zeros left by a crash")
            << "file" << QByteArray(4096, '\0') << "внутри нулевые байты";
    // The UTF-16 bytes hold zeros between characters, so they are refused for the same reason as a
    // file of zeros.
    QTest::newRow("saved as UTF-16")
            << "file" << QByteArray("\xff\xfe[\0B\0a\0s\0e\0]\0", 12) << "внутри нулевые байты";
    // What QSettings itself calls a format error.
    QTest::newRow("section not closed")
            << "file" << QByteArray("[Base\npath=/x\n") << "ошибка формата";
    QTest::newRow("stray closing bracket")
            << "file" << QByteArray("[Base]\npath=/x\n]\n") << "ошибка формата";
}

void TestSettings::unreadableFileGivesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TestWorld world;
    const QString name = QStringLiteral("unistream_converter.ini");
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(name));
    } else if (kind == "link") {
        QVERIFY(QFile::link(QString::fromUtf8(bytes), name));
    } else if (kind == "pipe") {
        // 0600 gives the owner read and write and nobody else anything.
        QCOMPARE(mkfifo(name.toLocal8Bit().constData(), 0600), 0);
    } else {
        QVERIFY(writeBytes(bytes));
        if (kind == "private") {
            // Only WriteOwner is left, so the owner cannot read. Root still can, hence the probe
            // and the skip.
            QVERIFY(QFile::setPermissions(name, QFileDevice::WriteOwner));
            QFile probe(name);
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("this user reads a file without read permission (root)");
        }
    }
    // The state is recorded before the store is built, so any later change to the entry shows.
    const QString before = entryState();

    SettingsStore s;
    // The error is set at construction, and readableSnapshot returns nothing while keeping the
    // same reason.
    QVERIFY2(s.readError().startsWith(reason), qPrintable(s.readError()));
    QVERIFY(!s.readableSnapshot());
    QVERIFY2(s.readError().startsWith(reason), qPrintable(s.readError()));
    // Whatever a lenient reader made of it, only defaults come out.
    QCOMPARE(s.snapshot().path, QStringLiteral("C:\\Korvanta\\Checks"));
    // The static read() reports the same error as the store's own.
    QCOMPARE(SettingsStore::read().error, s.readError());
    // The worker's resume point is not written over it.
    QVERIFY(!s.setStartSlipNum(77));
    // The refused write gives the read error as its own reason.
    QCOMPARE(s.writeError(), s.readError());
    QCOMPARE(entryState(), before);

    // Put right: read again at once.
    if (QFileInfo(name).isDir())
        QVERIFY(QDir().rmdir(name));
    else
        QVERIFY(QFile::remove(name));
    world.writeSettings({{QStringLiteral("Base/path"), QStringLiteral("/shared")}});
    // The same store, with no restart, returns the new value, and readError is empty again.
    const std::optional<SettingsStore::Values> v = s.readableSnapshot();
    QVERIFY(v);
    QCOMPARE(v->path, QStringLiteral("/shared"));
    QCOMPARE(s.readError(), QString());
}

void TestSettings::handWrittenFilesAreRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("path");
    // An empty file is readable and gives the default path.
    QTest::newRow("empty file") << QByteArray() << "C:\\Korvanta\\Checks";
    QTest::newRow("CRLF line ends") << QByteArray("[Base]\r\npath=/s\r\n") << "/s";
    QTest::newRow("comments") << QByteArray("; by hand\n[Base]\n; shared\npath=/s\n") << "/s";
    // A line with an empty key is skipped rather than treated as an error.
    QTest::newRow("a line without key") << QByteArray("[Base]\n=1\npath=/s\n") << "/s";
    // Text as this program writes it with either Qt, and as Qt 5 builds wrote it before.
    QTest::newRow("Cyrillic in UTF-8") << QString("[Base]\npath=/Чеки\n").toUtf8() << "/Чеки";
    // The \x escapes are the QSettings INI form for non-ASCII characters and decode to the same
    // text as the UTF-8 row.
    QTest::newRow("Cyrillic escaped")
            << QByteArray("[Base]\npath=/\\x427\\x435\\x43a\\x438\n") << "/Чеки";
}

void TestSettings::handWrittenFilesAreRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path);
    TestWorld world;
    QVERIFY(writeBytes(bytes));
    SettingsStore s;
    const std::optional<SettingsStore::Values> v = s.readableSnapshot();
    // On failure the read error is printed.
    QVERIFY2(v, qPrintable(s.readError()));
    QCOMPARE(v->path, path);
}

void TestSettings::writeOverUnparsedFile()
{
    TestWorld world;
    QVERIFY(writeBytes("[Base\npath=/x\n"));
    SettingsStore s;
    // A section that is never closed is a format error, reported at construction.
    QCOMPARE(s.readError(), QStringLiteral("ошибка формата"));
    SettingsStore::Values v = s.values();
    v.path = QStringLiteral("/shared");
    s.setValues(v);
    // Saved on purpose (the settings window): the new file replaces the one that did not parse.
    QVERIFY(s.writeSettings());
    QCOMPARE(s.writeError(), QString());
    // The file now parses and holds the new path.
    const std::optional<SettingsStore::Values> r = s.readableSnapshot();
    QVERIFY2(r, qPrintable(s.readError()));
    QCOMPARE(r->path, QStringLiteral("/shared"));
}

void TestSettings::newTextForTheOwnerFromItsFirstByte()
{
#ifndef OSTREL_FAULT_POINTS
    // The test is skipped unless the fault-point macro is defined, since only then is the child
    // stopped at the settings-staged point.
    QSKIP("the program is stopped at a fault point, which this build has not");
#endif
    TestWorld world;
    const QString name = QStringLiteral("unistream_converter.ini");
    const QByteArray before = "[Base]\npasswordDB=old\n";
    QVERIFY(writeBytes(before));
    // As an earlier version left it, and with nothing taken away by the umask.
    QVERIFY(QFile::setPermissions(name, QFileDevice::Permissions(0x6644)));
    QProcess child;
    // The child is this same binary. main() sees the password variable and writes the settings,
    // and the kill variable names the point where the child is stopped.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OSTREL_KILL_AT", "settings-staged");
    env.insert("OSTREL_TEST_WRITE_PASSWORD", "Tajna-new");
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QDir::currentPath());
    // The umask is cleared so the child inherits a zero umask, then restored right after start.
    // The new file's permissions then come only from the store itself.
    const mode_t umaskBefore = ::umask(0);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ::umask(umaskBefore);
    QVERIFY(child.waitForFinished(60000));
    // Stopped with the new text whole beside the file: it was never readable by others.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QFile kept(name);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The original file still holds the old text.
    QCOMPARE(kept.readAll(), before);
    int staged = 0;
    // Every file in the folder that holds the new password counts as a staged copy. Exactly one
    // must exist, and it may have none of the bits in 0x0077 set.
    for (const QString &entry :
         QDir().entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (!f.readAll().contains("Tajna-new"))
            continue;
        ++staged;
        QCOMPARE(QFileInfo(entry).permissions() & QFileDevice::Permissions(0x0077),
                 QFileDevice::Permissions());
    }
    QCOMPARE(staged, 1);
}

void TestSettings::writeKeepsWhatItDoesNotKnow()
{
    TestWorld world;
    const QString name = QStringLiteral("unistream_converter.ini");
    // The file carries a section the store does not know, and permissions as wide as in the
    // fault-point test.
    QVERIFY(writeBytes("[Base]\npasswordDB=old\n[Extra]\nkept=1\n"));
    QVERIFY(QFile::setPermissions(name, QFileDevice::Permissions(0x6644)));
    SettingsStore s;
    SettingsStore::Values v = s.values();
    v.passwordDB = QStringLiteral("new");
    s.setValues(v);
    // The write replaces passwordDB, keeps the Extra key and leaves none of the 0x0077 bits set.
    QVERIFY(s.writeSettings());
    QSettings file(name, QSettings::IniFormat);
    QCOMPARE(file.value("Base/passwordDB").toString(), QStringLiteral("new"));
    QCOMPARE(file.value("Extra/kept").toInt(), 1);
    QCOMPARE(QFileInfo(name).permissions() & QFileDevice::Permissions(0x0077),
             QFileDevice::Permissions());
    // Nothing left beside it.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {name});
}

// Started by the test above as a program of its own: writes the settings once, to be stopped at
// a fault point on the way.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Only the child started by newTextForTheOwnerFromItsFirstByte has this variable. Its exit
    // code would be 0 or 1 from writeSettings, but the fault point stops it first.
    if (qEnvironmentVariableIsSet("OSTREL_TEST_WRITE_PASSWORD")) {
        SettingsStore s;
        SettingsStore::Values v = s.values();
        v.passwordDB = qEnvironmentVariable("OSTREL_TEST_WRITE_PASSWORD");
        s.setValues(v);
        return s.writeSettings() ? 0 : 1;
    }
    // Otherwise the binary runs the test slots as a normal QTest program.
    TestSettings test;
    // QTEST_SET_MAIN_SOURCE_PATH lets QFINDTESTDATA find files relative to this source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings.moc"
