/*
 * Tests the log line formatter and the daily log file writer with QtTest, each file case working
 * under a fresh TestWorld's temp() folder. Formatting cases call OstrelLog::formatLine directly
 * and check the fixed-width timestamp prefix, the type prefix and how line breaks and backslashes
 * are escaped. File cases build a QLogger, or a YesterdayLogger that reopens its file as of the
 * day before so a change of day can be forced, and then inspect the folder: the day file's name,
 * removal of old files, the daily size cap, permissions, and refusal of symbolic links and of
 * folders owned by another user. StandardErrorCapture redirects standard error around a logger's
 * lifetime so its one-time refusal report can be counted.
 */
#include "base/messagehandler.h"
#include "base/qlogger.h"
#include "testworld.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// Each slot is one QtTest case; a slot with a _data twin runs once for every row that the twin
// adds.
class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat_data();
    void lineFormat();
    void timeStampForm();
    void messageOnOneLine_data();
    void messageOnOneLine();
    void loggerCreatesTodaysEmptyFile();
    void writerOfYesterdayWritesToToday();
    void oldFilesRemoved_data();
    void oldFilesRemoved();
    void dayFileStopsAtItsCap();
    void folderAndFileForTheUserAlone();
    void linkInPlaceOfDayFileNotFollowed_data();
    void linkInPlaceOfDayFileNotFollowed();
    void folderOfAnotherUserRefused_data();
    void folderOfAnotherUserRefused();
};

namespace {
// What the process writes to standard error while it lives.
class StandardErrorCapture
{
public:
    // Flushes first so output buffered before the capture still reaches the real standard error,
    // then keeps a duplicate of descriptor 2 and points descriptor 2 at the temporary file. If the
    // file cannot be opened, standard error stays as it was, but the duplicate is still kept, so
    // restore() stays balanced.
    StandardErrorCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file.open())
            ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Restoring here puts standard error back even when a test fails before text() is read.
    ~StandardErrorCapture() { restore(); }
    // Restores first, so the flush inside restore() has pushed every captured byte into the file.
    // The redirected writes share the file's offset, so the file must be rewound before reading. A
    // second call reads the same text again.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    // m_saved is -1 once restored, so the call from the destructor after text() does nothing.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Keeps only the owner, group and other bits. Qt's user bits describe what the running user may
// do, and they would make comparisons with ownerFolder and ownerFile depend on who runs the test.
QFileDevice::Permissions modeOf(const QString &path)
{
    return QFileInfo(path).permissions()
            & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
               | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
               | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

// Expected modes: folders that only their owner may read, write and enter, and files that only
// their owner may read and write.
const QFileDevice::Permissions ownerFolder
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

// Each row gives the message type, the application name passed in, and the text expected from
// index 22 on, which starts at the timestamp's closing bracket.
void TestLogging::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("expectedTail");

    // The daily file is written: debug lines carry no prefix, there and on standard output.
    QTest::newRow("debug") << int(QtDebugMsg) << "ostrel"
                           << "]: ostrel|Create table";
    // Warnings and criticals gain a type prefix after the name and its bar. Fatal, like debug,
    // gets none.
    QTest::newRow("warning") << int(QtWarningMsg) << "ostrel"
                             << "]: ostrel|Warning: Create table";
    QTest::newRow("critical") << int(QtCriticalMsg) << "ostrel"
                              << "]: ostrel|Critical: Create table";
    QTest::newRow("fatal") << int(QtFatalMsg) << "ostrel"
                           << "]: ostrel|Create table";
    // With an empty application name, the name and its bar are left out altogether.
    QTest::newRow("no application name") << int(QtDebugMsg) << ""
                                         << "]: Create table";
    QTest::newRow("critical, no application name") << int(QtCriticalMsg) << ""
                                                   << "]: Critical: Create table";
}

void TestLogging::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, appName);
    QFETCH(QString, expectedTail);

    const QString line
            = OstrelLog::formatLine(QtMsgType(type), QStringLiteral("Create table"), appName);

    QVERIFY2(line.startsWith(QLatin1Char('[')), qPrintable(line));
    // The prefix '[yyyyMMdd hh:mm:ss.zzz' takes 1 + 8 + 1 + 12 = 22 characters, so mid(22) starts
    // at the closing bracket.
    QCOMPARE(line.mid(22), expectedTail);
}

void TestLogging::timeStampForm()
{
    const QString line = OstrelLog::formatLine(QtDebugMsg, QStringLiteral("x"),
                                               QCoreApplication::applicationName());
    // Hours are limited to 00–23, minutes and seconds to 00–59, and milliseconds to exactly three
    // digits. A 12-hour clock or a missing fraction therefore fails the match.
    const QRegularExpression re(
            QStringLiteral("^\\[(\\d{8}) ([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d\\.\\d{3}\\]: "));
    const auto m = re.match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    QCOMPARE(m.captured(1), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

// Each row pairs a message with its expected written form: backslashes doubled, CR and LF turned
// into backslash-r and backslash-n, and every other character, tabs and Cyrillic included, kept as
// it is.
void TestLogging::messageOnOneLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "Create table"
                           << "Create table";
    QTest::newRow("document") << "<RESPONSE>\n <a>1</a>\r\n</RESPONSE>"
                              << "<RESPONSE>\\n <a>1</a>\\r\\n</RESPONSE>";
    QTest::newRow("backslashes") << "C:\\Ostrel\\n.ini"
                                 << "C:\\\\Ostrel\\\\n.ini";
    // In C++ source this message is a, a backslash, a line feed and b. The backslash doubles and
    // the line feed becomes backslash-n, which gives a, three backslashes, n, b.
    QTest::newRow("backslash before a line feed") << "a\\\nb"
                                                  << "a\\\\\\nb";
    QTest::newRow("only breaks") << "\n\r"
                                 << "\\n\\r";
    QTest::newRow("Cyrillic and a tab") << "Чек\tпринят"
                                        << "Чек\tпринят";
}

void TestLogging::messageOnOneLine()
{
    QFETCH(QString, message);
    QFETCH(QString, written);
    const QString line = OstrelLog::formatLine(QtCriticalMsg, message, QStringLiteral("ostrel"));
    QCOMPARE(line.mid(22), "]: ostrel|Critical: " + written);

    // Read back: every escape undone gives the message itself.
    QString read;
    // Offset 42 is 22 for the timestamp plus 20 for ']: ', the seven characters of the name and
    // its bar, and 'Critical: '. What is left is only the escaped message.
    const QString tail = line.mid(42);
    // Undoes the escapes. A backslash pairs with the next character: n and r turn back into line
    // breaks, and anything else, a second backslash included, stands for itself. In these rows no
    // backslash is left alone at the end, so ++i stays in range.
    for (int i = 0; i < tail.size(); ++i) {
        if (tail.at(i) != QLatin1Char('\\')) {
            read += tail.at(i);
            continue;
        }
        const QChar next = tail.at(++i);
        read += next == QLatin1Char('n')   ? QChar('\n')
                : next == QLatin1Char('r') ? QChar('\r')
                                           : next;
    }
    QCOMPARE(read, message);
}

// Checks the day file's name, that constructing a logger creates the file empty, and that a second
// construction on the same day appends instead of truncating.
void TestLogging::loggerCreatesTodaysEmptyFile()
{
    TestWorld world;
    const QString folder = world.temp() + QStringLiteral("/Tarnavo/Ostrel/logs/");
    const QString file = QLogger::fileNameFor(folder, QDate::currentDate());
    QVERIFY(file.endsWith(QStringLiteral("/protocol-ostrel-")
                          + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                          + QStringLiteral(".log")));

    // Each logger construction logs its folder at debug level. ignoreMessage silences that message
    // and also fails the test if it never comes.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^PATH= \".*/Tarnavo/Ostrel/logs/\"$")));
    {
        // The inner scope destroys the logger before the file is checked.
        QLogger first;
    }
    QVERIFY(QFile::exists(file));
    QCOMPARE(QFileInfo(file).size(), 0);

    // A second start on the same day continues the file instead of truncating it.
    QFile f(file);
    QVERIFY(f.open(QIODevice::Append));
    f.write("kept\n");
    f.close();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PATH=")));
    {
        QLogger second;
    }
    // Five bytes are exactly the 'kept' line written above, so the second logger neither truncated
    // the file nor wrote to it.
    QCOMPARE(QFileInfo(file).size(), 5);
}

// Pretends that its file was opened on an earlier day.
class YesterdayLogger : public QLogger
{
public:
    // Works on QLogger's file, path and date members directly. It closes today's file, opens
    // yesterday's for appending, which creates it empty, and sets date so that the next write()
    // sees a change of day. QVERIFY in this void method returns from it on failure.
    void openAsYesterday()
    {
        const QDate yesterday = QDate::currentDate().addDays(-1);
        file->close();
        file->setFileName(fileNameFor(path, yesterday));
        QVERIFY(file->open(QIODevice::Append | QIODevice::Text));
        date = yesterday;
    }
};

// After a forced change of day, the first write goes to today's file and yesterday's stays empty.
// The exact bytes show that write() stores the text and a newline only.
void TestLogging::writerOfYesterdayWritesToToday()
{
    TestWorld world;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PATH=")));
    YesterdayLogger logger;
    logger.openAsYesterday();
    logger.write(QStringLiteral("first line of the day"));

    const QString today = QLogger::fileNameFor(logger.folder(), QDate::currentDate());
    const QString yesterday
            = QLogger::fileNameFor(logger.folder(), QDate::currentDate().addDays(-1));
    QFile f(today);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(f.readAll(), QByteArray("first line of the day\n"));
    QCOMPARE(QFileInfo(yesterday).size(), 0);
}

void TestLogging::oldFilesRemoved_data()
{
    QTest::addColumn<bool>("atDateChange"); // otherwise at the start
    QTest::newRow("at the start") << false;
    QTest::newRow("when the date changes") << true;
}

// Files 400 and 31 days old are expected to go. Files 30, 29 and 1 day old stay, and so do names
// outside the day pattern and today's own file.
void TestLogging::oldFilesRemoved()
{
    QFETCH(bool, atDateChange);
    TestWorld world;
    const QString folder = world.temp() + QStringLiteral("/Tarnavo/Ostrel/logs/");
    QVERIFY(QDir().mkpath(folder));
    const QDate today = QDate::currentDate();
    // Writes five bytes into the log folder; true only if the file opened and all five bytes were
    // written.
    const auto make = [&folder](const QString &name) {
        QFile f(folder + name);
        return f.open(QIODevice::WriteOnly) && f.write("line\n") == 5;
    };
    // Takes only a day's file name, built with an empty folder.
    const auto dayName = [](const QDate &day) {
        return QFileInfo(QLogger::fileNameFor(QString(), day)).fileName();
    };
    std::unique_ptr<YesterdayLogger> logger;
    // In the date-change row the logger starts before the old files exist, so its start-up pass
    // cannot remove them; only the pass at the change of day can.
    if (atDateChange) {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PATH=")));
        logger = std::make_unique<YesterdayLogger>();
        logger->openAsYesterday();
    }
    // Ages are counted back from today and lie on both sides of the 30-day line.
    for (int daysAgo : {400, 31, 30, 29, 1})
        QVERIFY(make(dayName(today.addDays(-daysAgo))));
    QVERIFY(make("protocol-ostrel-garbage.log"));
    QVERIFY(make("notes.txt"));
    if (atDateChange) {
        logger->write(QStringLiteral("first line of the day"));
    } else {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PATH=")));
        // In the other row, a fresh logger's start-up pass does the removal.
        QLogger started;
    }
    QStringList expected {dayName(today.addDays(-30)),   dayName(today.addDays(-29)),
                          dayName(today.addDays(-1)),    dayName(today),
                          "protocol-ostrel-garbage.log", "notes.txt"};
    // Sorted so it can be compared with the name-sorted listing.
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
}

// With a cap of 100 bytes, four lines of 25 bytes fill it exactly. The fifth write is replaced by
// one timestamped notice, and the remaining five writes are dropped.
void TestLogging::dayFileStopsAtItsCap()
{
    TestWorld world;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PATH=")));
    YesterdayLogger logger;
    logger.setDailyCap(100);
    const QString line = QStringLiteral("Чек №1 принят"); // 24 bytes in UTF-8, 25 with its end
    for (int i = 0; i < 10; ++i)
        logger.write(line);
    const QString today = QLogger::fileNameFor(logger.folder(), QDate::currentDate());
    const auto linesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly | QIODevice::Text)
                ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                : QStringList();
    };
    QStringList lines = linesOf(today);
    QCOMPARE(lines.size(), 5);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(lines.at(i), line);
    // The expected notice gives the cap in whole mebibytes, so a 100-byte cap shows as 0.
    QVERIFY2(lines.at(4).startsWith('[')
                     && lines.at(4).endsWith("Протокол за день достиг 0 МиБ: следующие строки "
                                             "не записываются до смены даты."),
             qPrintable(lines.at(4)));

    // A new day's file is written again.
    QVERIFY(QFile::remove(today));
    // A change of day lifts the cap: the first write goes into a fresh file for today, the old one
    // having been removed.
    logger.openAsYesterday();
    logger.write(line);
    QCOMPARE(linesOf(today), QStringList {line});
}

// Starts from a permissive folder and expects the logger to narrow every folder on the way down to
// owner-only, and to create the day file owner-only.
void TestLogging::folderAndFileForTheUserAlone()
{
    TestWorld world;
    // A folder of an earlier version, open to everyone: closed at the start.
    const QString ostrel = world.temp() + "/Tarnavo/Ostrel";
    QVERIFY(QDir().mkpath(ostrel));
    // In Qt's flags, 0x7755 gives the owner and the current user every right, and gives group and
    // others read and execute.
    QVERIFY(QFile::setPermissions(ostrel, QFileDevice::Permissions(0x7755)));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PATH=")));
    QLogger logger;
    logger.write(QStringLiteral("line"));
    // All three levels are checked: the two made here with mkpath and the logs folder the logger
    // makes.
    for (const QString &folder : QStringList {world.temp() + "/Tarnavo", ostrel, ostrel + "/logs"})
        QCOMPARE(modeOf(folder), ownerFolder);
    const QString today = QLogger::fileNameFor(logger.folder(), QDate::currentDate());
    // Five bytes are 'line' and its newline, so writing still works in the narrowed folder.
    QCOMPARE(QFileInfo(today).size(), 5);
    QCOMPARE(modeOf(today), ownerFile);
}

void TestLogging::linkInPlaceOfDayFileNotFollowed_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a file") << false;
    QTest::newRow("link to nothing yet") << true;
}

// A symbolic link sits where today's file goes and points outside the log folder, either at an
// existing file or at nothing. The logger must leave the link and its target untouched, and report
// once on standard error even after two writes.
void TestLogging::linkInPlaceOfDayFileNotFollowed()
{
    QFETCH(bool, dangling);
    TestWorld world;
    const QString folder = world.temp() + QStringLiteral("/Tarnavo/Ostrel/logs/");
    QVERIFY(QDir().mkpath(folder));
    const QString target = world.root() + "/target.txt";
    if (!dangling) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept\n");
    }
    const QString today = QLogger::fileNameFor(folder, QDate::currentDate());
    // QFile::link(target, today) makes today's file name a link to target.
    QVERIFY(QFile::link(target, today));

    // Created before the logger so that its report lands in the capture. It is read only after the
    // logger's scope has ended.
    StandardErrorCapture standardError;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PATH=")));
    {
        QLogger logger;
        logger.write(QStringLiteral("line one"));
        logger.write(QStringLiteral("line two"));
    }
    const QString told = standardError.text();
    QVERIFY(QFileInfo(today).isSymLink());
    if (dangling) {
        QVERIFY(!QFile::exists(target));
    } else {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("kept\n"));
    }
    // Said once, where someone may see it.
    QCOMPARE(told.count(QStringLiteral("Протокол не пишется")), 1);
    // The report must name the refused path.
    QVERIFY2(told.contains(today), qPrintable(told));
}

void TestLogging::folderOfAnotherUserRefused_data()
{
    QTest::addColumn<QString>("foreign"); // the part of the path another user owns
    QTest::newRow("log folder") << "Tarnavo/Ostrel/logs";
    QTest::newRow("a folder above it") << "Tarnavo";
}

// Runs only as root. It hands the log folder, or a folder above it, to uid and gid 65534 with
// every permission bit set, then expects the logger to create nothing and to say once why.
void TestLogging::folderOfAnotherUserRefused()
{
    QFETCH(QString, foreign);
    if (::geteuid() != 0)
        QSKIP("only root gives a folder to another user");
    TestWorld world;
    const QString folder = world.temp() + QStringLiteral("/Tarnavo/Ostrel/logs/");
    QVERIFY(QDir().mkpath(folder));
    const QString other = world.temp() + '/' + foreign;
    // chown returns 0 on success; any other result fails the row here rather than later.
    QCOMPARE(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
    QVERIFY(QFile::setPermissions(other, QFileDevice::Permissions(0x7777)));

    StandardErrorCapture standardError;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^PATH=")));
    {
        QLogger logger;
        logger.write(QStringLiteral("line"));
    }
    const QString told = standardError.text();
    // AllEntries with System also lists links and special files, so nothing at all may appear in
    // the log folder.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(told.count(QStringLiteral("Протокол не пишется")), 1);
    QVERIFY2(told.contains(QStringLiteral("принадлежит другому пользователю")), qPrintable(told));
    // The path is compared in its QDir::cleanPath form.
    QVERIFY2(told.contains(QDir::cleanPath(other)), qPrintable(told));
}

// A GUI-less main is enough, because these cases create no widgets.
QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
