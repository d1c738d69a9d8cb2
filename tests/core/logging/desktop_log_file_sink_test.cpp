/*
 * Follows the log file sink from opening a session file through batching, rotation and the folder
 * size cap to failed writes and destruction. appendLine() puts lines in a buffer, which is written
 * when the timer fires, when a line or character limit is reached, on flush(), when the
 * application is hidden or on destruction. Since a write may finish after the call that caused it,
 * tests wait with flush() or waitUntil() before reading the file. The fixture and the sink share a
 * clock and a hand-fired timer, so file names and write moments are fixed by the test. The
 * full-drive cases need a separate small drive and are skipped without one.
 */
#include "services/core/desktop_log_file_sink.h"

#include "services/core/desktop_log_bridge.h"
#include "tests/core/logging/log_test_support.h"
#include "tests/support/gateway_fixture.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

#include <qcoro/qcorotask.h>

#include <mutex>

using vexo::DesktopLogFileSink;
using vexo::test::waitUntil;

namespace {

class DesktopLogFileSinkTest : public vexo::test::LogFolderFixture
{
protected:
    // Lists every regular file, whatever its name, so a stray file left by a rotation would change
    // the count.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

// Compares the whole text, so init itself must write the header, and nothing else, before it
// reports success.
TEST_F(DesktopLogFileSinkTest, SessionFileHasTheStampedNameAndHeader)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QFileInfo file(sink->currentFilePath());
    EXPECT_EQ(file.absolutePath(), QFileInfo(supportLogs()).absoluteFilePath());
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("vexo_app_2026-12-")));
    EXPECT_TRUE(DesktopLogFileSink::isManagedLogFileName(file.fileName()));
    const QString text = readAll(file.filePath());
    // The prefix "vexo_app_" is 9 characters long and a stamp such as 2026-12-12T10-00-00+08-00 is
    // 25. The header repeats the stamp in the form used by the file name, with hyphens in the
    // time.
    const QString stamp = file.fileName().mid(9, 25);
    EXPECT_EQ(text, QStringLiteral("--- Vexo Desktop log session ") + stamp + QStringLiteral(" (release) ---\n"));
}

// The shared clock does not move between the two starts, so both sinks want the same name. The
// second must not write into the first one's file: chopping ".log" and adding "_1.log" gives its
// name, which must still count as a managed log name.
TEST_F(DesktopLogFileSinkTest, SecondSessionInTheSameSecondGetsASuffix)
{
    auto first = makeSink();
    auto second = makeSink();
    ASSERT_TRUE(QCoro::waitFor(first->init()));
    ASSERT_TRUE(QCoro::waitFor(second->init()));
    const QString a = QFileInfo(first->currentFilePath()).fileName();
    const QString b = QFileInfo(second->currentFilePath()).fileName();
    EXPECT_EQ(b, a.chopped(4) + QStringLiteral("_1.log"));
    EXPECT_TRUE(DesktopLogFileSink::isManagedLogFileName(b));
}

// Slashes, colons, spaces and dots are dropped before the cut to twelve. "ab/cd:ef gh-ij_kl/mnop"
// becomes "abcdefgh-ij_klmnop", of which "abcdefgh-ij_" is kept, and the closing underscore
// follows. With nothing left, as for "../..", only that underscore remains.
TEST_F(DesktopLogFileSinkTest, MeetingWindowPrefixKeepsTwelveSafeCharacters)
{
    EXPECT_EQ(DesktopLogFileSink::meetingWindowFilePrefix(QStringLiteral("ab/cd:ef gh-ij_kl/mnop")),
              QStringLiteral("vexo_meeting_abcdefgh-ij__"));
    EXPECT_EQ(DesktopLogFileSink::meetingWindowFilePrefix(QStringLiteral("7")), QStringLiteral("vexo_meeting_7_"));
    EXPECT_EQ(DesktopLogFileSink::meetingWindowFilePrefix(QStringLiteral("../..")), QStringLiteral("vexo_meeting__"));

    auto sink = makeSink("vexo.meeting.7");
    ASSERT_TRUE(QCoro::waitFor(sink->init(DesktopLogFileSink::meetingWindowFilePrefix(QStringLiteral("7")))));
    EXPECT_TRUE(QFileInfo(sink->currentFilePath()).fileName().startsWith(QStringLiteral("vexo_meeting_7_2026")));
}

// A prefix with path parts does not make init fail. The session opens under the default prefix,
// inside the log folder.
TEST_F(DesktopLogFileSinkTest, UnsafePrefixIsNotAdopted)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init(QStringLiteral("../../evil_"))));
    EXPECT_EQ(QFileInfo(sink->currentFilePath()).absolutePath(), QFileInfo(supportLogs()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(sink->currentFilePath()).fileName().startsWith(QStringLiteral("vexo_app_")));
}

TEST_F(DesktopLogFileSinkTest, LinesAreStampedOnceAndMultiLineMessagesStayWhole)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    sink->appendLine(QStringLiteral("plain"));
    sink->appendLine(QStringLiteral("2026-01-01T00:00:00+03:00 already stamped"));
    // An empty message adds no line: "first" is expected at index 3, directly after the line at
    // index 2. Index 0 is the session header.
    sink->appendLine(QString());
    // Only the first line of the message gets a stamp; "second" follows bare, so the message stays
    // one record.
    sink->appendLine(QStringLiteral("first\nsecond"));
    QCoro::waitFor(sink->flush());
    const QStringList lines = readAll(sink->currentFilePath()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" plain")));
    EXPECT_TRUE(vexo::FormatDesktopLogTime::beginsWithStamp(lines[1]));
    EXPECT_EQ(lines[2], QStringLiteral("2026-01-01T00:00:00+03:00 already stamped"));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" first")));
    EXPECT_EQ(lines[4], QStringLiteral("second"));
}

// Lines logged before init are held in memory up to 5000, and the oldest gives way, here "early
// 1". The space before and the line feed after each searched text keep "early 1" from matching
// "early 10". The exact count of header plus 5000 also shows that no extra line is written about
// the loss.
TEST_F(DesktopLogFileSinkTest, PendingLinesBeforeInitKeepTheNewest5000)
{
    auto sink = makeSink();
    for (int i = 1; i <= 5001; ++i)
        sink->appendLine(QStringLiteral("early %1").arg(i));
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    QCoro::waitFor(sink->flush());
    const QString text = readAll(sink->currentFilePath());
    EXPECT_FALSE(text.contains(QStringLiteral(" early 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" early 2\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" early 5001\n")));
    EXPECT_EQ(lineCount(text), 1 + 5000);
}

// The batch limit is 32 lines. Below it a single timer start covers the whole batch, so a steady
// flow of lines cannot put off the write for ever.
TEST_F(DesktopLogFileSinkTest, ThirtyOneLinesWaitForTheTimerAndTheThirtySecondWritesAtOnce)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString path = sink->currentFilePath();
    for (int i = 1; i <= 31; ++i)
        sink->appendLine(QStringLiteral("line %1").arg(i));
    EXPECT_TRUE(timer->active);
    EXPECT_EQ(timer->starts, 1) << "later lines must not push the timer back";
    // No write was queued, so nothing can have reached the file.
    EXPECT_EQ(lineCount(readAll(path)), 1);
    fireTimer();
    ASSERT_TRUE(waitUntil([&] { return lineCount(readAll(path)) == 32; }));

    // The count begins again after the timer's write. If the first 31 lines still counted, "batch
    // 1" would already be the 32nd and be written at once. The file goes from 1 header plus 31
    // lines to 32, and then to 64.
    for (int i = 1; i <= 31; ++i)
        sink->appendLine(QStringLiteral("batch %1").arg(i));
    EXPECT_EQ(lineCount(readAll(path)), 32);
    sink->appendLine(QStringLiteral("batch 32"));
    EXPECT_TRUE(waitUntil([&] { return lineCount(readAll(path)) == 64; })) << "the 32nd line writes without the timer";
}

// Two lines are far below the line limit, so the characters alone must cause the write. 24,000
// stay in the buffer and 600 more pass the limit; the three lines are the header and these two.
TEST_F(DesktopLogFileSinkTest, CharacterThresholdWritesAtOnce)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString path = sink->currentFilePath();
    sink->appendLine(QString(24000, QLatin1Char('a')));
    EXPECT_EQ(lineCount(readAll(path)), 1);
    sink->appendLine(QString(600, QLatin1Char('b')));
    EXPECT_TRUE(waitUntil([&] { return lineCount(readAll(path)) == 3; }));
}

TEST_F(DesktopLogFileSinkTest, RotatesBeforeAChunkThatWouldPassOneMebibyteAndAfterReachingIt)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString first = sink->currentFilePath();
    // Measured, not assumed, because the sizes below have to come out to the byte.
    const qint64 header = QFileInfo(first).size();
    // Fill the first file to 1,000,000 bytes: stamp (25) + space + text + LF per line.
    const qint64 lineOverhead = 27;
    // The text is plain ASCII, one byte per character, so the header, this text and the 27 bytes
    // around it add up to exactly 1,000,000.
    sink->appendLine(QString(int(1000000 - header - lineOverhead), QLatin1Char('x')));
    QCoro::waitFor(sink->flush());
    ASSERT_EQ(QFileInfo(first).size(), 1000000);

    // 60,000 more bytes would pass 1,048,576: a new file opens first.
    sink->appendLine(QString(int(60000 - lineOverhead), QLatin1Char('y')));
    QCoro::waitFor(sink->flush());
    const QString second = sink->currentFilePath();
    ASSERT_NE(second, first);
    EXPECT_EQ(QFileInfo(first).size(), 1000000);
    // The second file already holds the 60,000 bytes by now, so its header is measured up to and
    // including the first line feed.
    const qint64 secondHeader = qint64(readAll(second).indexOf(QLatin1Char('\n')) + 1);
    EXPECT_EQ(QFileInfo(second).size(), secondHeader + 60000);

    // Filling the second file to exactly 1,048,576 bytes rotates after the write.
    sink->appendLine(QString(int(DesktopLogFileSink::kRotateBytes - secondHeader - 60000 - lineOverhead), QLatin1Char('z')));
    QCoro::waitFor(sink->flush());
    // Reaching the limit exactly counts as full: this file is complete at 1,048,576 bytes, and the
    // sink has already moved on to a third.
    EXPECT_EQ(QFileInfo(second).size(), DesktopLogFileSink::kRotateBytes);
    EXPECT_NE(sink->currentFilePath(), second);
    EXPECT_EQ(filesIn(supportLogs()).size(), 3);
}

TEST_F(DesktopLogFileSinkTest, OversizedChunkGoesWholeIntoTheCurrentFile)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString first = sink->currentFilePath();
    // This line is larger than a whole file may be, so opening a new file first would not make it
    // fit. It is written undivided to the current file, which ends up past the limit, and the
    // rotation follows.
    sink->appendLine(QString(int(DesktopLogFileSink::kRotateBytes + 10), QLatin1Char('q')));
    QCoro::waitFor(sink->flush());
    EXPECT_GT(QFileInfo(first).size(), DesktopLogFileSink::kRotateBytes);
    EXPECT_NE(sink->currentFilePath(), first);
}

TEST_F(DesktopLogFileSinkTest, FolderCapCountsBothRootsAndNeverDeletesTheCurrentOrForeignFiles)
{
    const qint64 mib = 1048576;
    QStringList old;
    // 35 MiB of old logs, the oldest in the documents root.
    for (int i = 0; i < 35; ++i) {
        // A smaller index means an older file, since the age falls as i grows. The five in the
        // documents root are therefore the oldest of all, which shows whether the two roots are
        // weighed together.
        const QString folder = i < 5 ? documentsLogs() : supportLogs();
        old << makeOldLog(folder, QStringLiteral("vexo_app_2026-12-01T00-00-%1+08-00.log").arg(i, 2, 10, QLatin1Char('0')),
                          mib, 1000 - i);
    }
    // Both foreign files are older than any log and would go first if age alone decided. One has
    // the wrong name in the right folder; the other has a log's name but lies in the documents
    // root, outside its log folder.
    const QString foreignInLogs = makeOldLog(supportLogs(), QStringLiteral("notes.txt"), 4 * mib, 5000);
    const QString foreignInDocuments = makeOldLog(documents.path(), QStringLiteral("vexo_app_2026-12-01T00-00-00+08-00.log"), mib, 5000);

    // Opening the session is enough to apply the cap; no line needs to be written.
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    qint64 total = 0;
    for (const QFileInfo &file : sink->listAllLogFiles())
        total += file.size();
    EXPECT_LE(total, DesktopLogFileSink::kFolderCapBytes);
    // The lower bound guards against deleting too much. Six of the 35 files go, which leaves 29
    // MiB and the new header; keeping one more file would have passed the cap.
    EXPECT_GT(total, DesktopLogFileSink::kFolderCapBytes - mib);
    // The five oldest (all in documents) and the next one go; the newest stay.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(QFile::exists(old[i])) << i;
    for (int i = 6; i < 35; ++i)
        EXPECT_TRUE(QFile::exists(old[i])) << i;
    EXPECT_TRUE(QFile::exists(sink->currentFilePath()));
    EXPECT_TRUE(QFile::exists(foreignInLogs));
    EXPECT_TRUE(QFile::exists(foreignInDocuments));
}

// A failed init is not final. The sink stays uninitialised and keeps its lines, and the next flush
// tries to open the session again, which works once the blocking file is gone.
TEST_F(DesktopLogFileSinkTest, FailedInitKeepsLinesUntilALaterFlushSucceeds)
{
    // A file where the log folder should be makes the folder unavailable.
    QFile blocker(supportLogs());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto sink = makeSink();
    sink->appendLine(QStringLiteral("kept"));
    EXPECT_FALSE(QCoro::waitFor(sink->init()));
    EXPECT_FALSE(sink->isInitialised());
    ASSERT_TRUE(QFile::remove(supportLogs()));
    QCoro::waitFor(sink->flush());
    ASSERT_TRUE(sink->isInitialised());
    EXPECT_TRUE(readAll(sink->currentFilePath()).contains(QStringLiteral(" kept\n")));
}

TEST_F(DesktopLogFileSinkTest, UnwritableLinesAreBoundedAndTheDropIsReported)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    // Move the folder away (the open file stays valid) and block its name: the rotation after
    // the next write cannot open a new file, nor can any write pass while the name is blocked.
    const QString logs = supportLogs();
    // The sink still has its file open, and on POSIX systems an open file stays usable after its
    // folder is renamed.
    ASSERT_TRUE(QDir().rename(logs, logs + QStringLiteral("_moved")));
    QFile blocker(logs);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With the header already there, this line takes the file past its limit. The write itself
    // succeeds and the rotation after it fails, which leaves the sink without a file for the lines
    // that follow.
    sink->appendLine(QString(int(DesktopLogFileSink::kRotateBytes), QLatin1Char('r')));
    QCoro::waitFor(sink->flush());
    const qsizetype extra = 3000;
    for (qsizetype i = 0; i < DesktopLogFileSink::kMaxRetainedLines + extra; ++i)
        sink->appendLine(QStringLiteral("stuck %1").arg(i));
    // Every pass queued so far has failed before the name is freed; a pass left waiting would
    // write the held lines into a file of its own before the restart.
    QCoro::waitFor(sink->flush());
    ASSERT_TRUE(QFile::remove(logs));
    ASSERT_TRUE(QCoro::waitFor(sink->restartSessionAfterClear()));
    QCoro::waitFor(sink->flush());
    const QString text = readAll(sink->currentFilePath());
    // The lines are numbered from 0, so the last is the maximum plus 2999. The 3000 oldest, 0 to
    // 2999, are dropped and "stuck 3000" is the first one kept.
    EXPECT_TRUE(text.contains(QStringLiteral(" stuck %1\n").arg(DesktopLogFileSink::kMaxRetainedLines + extra - 1)));
    EXPECT_FALSE(text.contains(QStringLiteral(" stuck 0\n")));
    // The oldest kept line is whole: the trimmed lines' characters left with them.
    EXPECT_TRUE(text.contains(QStringLiteral(" stuck %1\n").arg(extra)));
    EXPECT_FALSE(text.contains(QStringLiteral(" stuck %1\n").arg(extra - 1)));
    EXPECT_EQ(text.count(QStringLiteral("[DesktopLogFileSink] dropped 3000 log lines")), 1);
    // The two extra lines are the session header and the single report of the 3000 dropped lines.
    EXPECT_EQ(lineCount(text), 2 + DesktopLogFileSink::kMaxRetainedLines);
}

// "before" is still in the buffer when the restart is asked for, yet it must end up in the first
// file. The restart writes out what is pending before it opens the new session. The clock moves on
// a second to give that session another stamp.
TEST_F(DesktopLogFileSinkTest, RestartAfterClearOpensANewSessionFile)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString first = sink->currentFilePath();
    sink->appendLine(QStringLiteral("before"));
    *now = now->addSecs(1);
    ASSERT_TRUE(QCoro::waitFor(sink->restartSessionAfterClear()));
    EXPECT_NE(sink->currentFilePath(), first);
    EXPECT_TRUE(readAll(first).contains(QStringLiteral(" before\n")));
}

TEST_F(DesktopLogFileSinkTest, HiddenLifecycleWritesEverythingBuffered)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    sink->appendLine(QStringLiteral("buffered"));
    // Merely losing the focus writes nothing, and the line stays in its batch. Being hidden starts
    // the write, which may end after this call, hence the wait below.
    sink->handleLifecycleState(Qt::ApplicationInactive);
    EXPECT_FALSE(readAll(sink->currentFilePath()).contains(QStringLiteral("buffered")));
    sink->handleLifecycleState(Qt::ApplicationHidden);
    EXPECT_TRUE(waitUntil([&] { return readAll(sink->currentFilePath()).contains(QStringLiteral(" buffered\n")); }));
}

// Four threads log 1000 lines each while the sink is in use. With the header and the last line
// that makes 4002, so a lost or split line shows up in the count.
TEST_F(DesktopLogFileSinkTest, LinesFromOtherThreadsAllArriveAndDestroyWritesTheRest)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString path = sink->currentFilePath();
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&sink, t] {
            for (int i = 0; i < 1000; ++i)
                sink->appendLine(QStringLiteral("t%1 n%2").arg(t).arg(i));
        });
    }
    // All producers must be done before "last words" is logged, or it might not be the last line
    // in the file.
    for (auto &p : producers)
        p.join();
    sink->appendLine(QStringLiteral("last words"));
    // No flush comes before this: destroying the sink has to write the buffer, and finish doing
    // so, before reset() returns. The path was copied earlier because the sink can no longer be
    // asked for it.
    sink.reset();
    const QString text = readAll(path);
    EXPECT_EQ(lineCount(text), 1 + 4000 + 1);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" last words\n")));
}

// The secret is replaced before the line is written, while the header's name stays, so the log
// still shows that a token was sent.
TEST_F(DesktopLogFileSinkTest, TokensNeverReachTheFile)
{
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    sink->appendLine(QStringLiteral("request headers x-user-token: s3cr3t-value"));
    QCoro::waitFor(sink->flush());
    const QString text = readAll(sink->currentFilePath());
    EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t-value")));
    EXPECT_TRUE(text.contains(QStringLiteral("x-user-token: ***")));
}

namespace {

// The sink's folders on a small drive of their own (tests/support/with_small_disk.sh), filled to the
// last byte by a file the test removes to make room again.
class DesktopLogFileSinkFullDrive : public vexo::test::LogFolderFixture
{
protected:
    // The folder members are set after the checks. A skipped or failed setup leaves diskSupport
    // empty, which TearDown takes as the sign that there is nothing to remove.
    void SetUp() override
    {
        const QString disk = qEnvironmentVariable("VEXO_TEST_SMALL_DISK");
        if (disk.isEmpty())
            GTEST_SKIP() << "needs a small drive of its own (with_small_disk.sh)";
        ASSERT_TRUE(QDir(disk).mkpath(QStringLiteral("support")));
        ASSERT_TRUE(QDir(disk).mkpath(QStringLiteral("documents")));
        diskSupport = QDir(disk).filePath(QStringLiteral("support"));
        diskDocuments = QDir(disk).filePath(QStringLiteral("documents"));
        filler = QDir(disk).filePath(QStringLiteral("filler"));
    }
    void TearDown() override
    {
        // A skipped case has no folders: QDir("") is the working folder, which must not go.
        if (diskSupport.isEmpty())
            return;
        // A test that stopped early can leave the filler behind, and the next case would then
        // start on a full drive.
        QFile::remove(filler);
        QDir(diskSupport).removeRecursively();
        QDir(diskDocuments).removeRecursively();
    }

    std::unique_ptr<DesktopLogFileSink> makeDiskSink()
    {
        vexo::DesktopLogFileSinkOptions options;
        options.supportFolder = diskSupport;
        options.documentsFolder = diskDocuments;
        // The sink's clock captures this copy and not the fixture itself. It reads the time
        // through it at each call, so changes made by a test are seen.
        auto clock = now;
        options.clock = [clock] { return *clock; };
        options.flushTimer = std::make_unique<vexo::test::ManualLogFlushTimer>(timer);
        return std::make_unique<DesktopLogFileSink>(std::move(options));
    }

    // Writes until the drive takes no more.
    void fillDrive()
    {
        QFile file(filler);
        // Unbuffered, so each write() reports at once whether the drive took the bytes. With a
        // buffer, the refusal would show up later and the loops would run on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(65536, 'f');
        while (file.write(block) > 0) {
        }
        const QByteArray byte(1, 'f');
        // Blocks of 64 KiB fill most of the drive quickly; once one is refused, single bytes use
        // up what is left. A partly accepted block returns a positive count and simply goes round
        // again.
        while (file.write(byte) > 0) {
        }
    }

    // Joins the files in the order in which the sink lists them. The order checks in the tests run
    // across this joined text, so they also depend on the older session coming first.
    QString allLogText()
    {
        QString text;
        for (const QFileInfo &file : DesktopLogFileSink::listManagedLogFiles({diskSupport, diskDocuments}))
            text += readAll(file.absoluteFilePath());
        return text;
    }

    QString diskSupport;
    QString diskDocuments;
    QString filler;
};

// Both with room left in the session file and with the file at its size, where the next write
// must open a new file on the full drive first.
class DesktopLogFileSinkFullDriveAt : public DesktopLogFileSinkFullDrive, public ::testing::WithParamInterface<bool>
{
};

} // namespace

TEST_P(DesktopLogFileSinkFullDriveAt, LinesLoggedWhileTheDriveIsFullAreWrittenOnceWhenRoomReturns)
{
    auto sink = makeDiskSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    if (GetParam()) {
        // Just under the rotation size, so the next batch rotates.
        sink->appendLine(QString(int(DesktopLogFileSink::kRotateBytes) - 200, QLatin1Char('a')));
        QCoro::waitFor(sink->flush());
        ASSERT_EQ(DesktopLogFileSink::listManagedLogFiles({diskSupport, diskDocuments}).size(), 1);
    }
    // In the case at its size, the long line plus its 27 bytes stops 173 bytes short of the limit,
    // less the header. This one needs 23 + 27 = 50 bytes and still goes into the first file.
    sink->appendLine(QStringLiteral("before the drive filled"));
    QCoro::waitFor(sink->flush());
    fillDrive();

    // Flushes that fail, small batches (the file's own buffer) and lines past its buffer (written
    // straight through) alike.
    QStringList logged;
    // 40 flushes of 12 lines make 480. In flushes 7, 15, 23, 31 and 39 the first line carries
    // 40,000 extra characters, which takes the path past the file's buffer.
    for (int flush = 0; flush < 40; ++flush) {
        for (int i = 0; i < 12; ++i) {
            const QString line = flush % 8 == 7 && i == 0
                                     ? QStringLiteral("long %1 ").arg(flush) + QString(40'000, QLatin1Char('l'))
                                     : QStringLiteral("while full %1.%2").arg(flush).arg(i);
            logged << line;
            sink->appendLine(line);
        }
        QCoro::waitFor(sink->flush());
    }
    // Guards the test itself: if the newest line had reached the file, the drive had room and the
    // checks below would prove nothing.
    ASSERT_FALSE(allLogText().contains(logged.last())) << "the drive was not full";

    ASSERT_TRUE(QFile::remove(filler));
    sink->appendLine(QStringLiteral("room again"));
    QCoro::waitFor(sink->flush());

    const QString text = allLogText();
    // The refused openings left no empty files behind.
    EXPECT_EQ(DesktopLogFileSink::listManagedLogFiles({diskSupport, diskDocuments}).size(), GetParam() ? 2 : 1);
    EXPECT_EQ(text.count(QStringLiteral(" before the drive filled\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral(" room again\n")), 1);
    qsizetype at = 0;
    for (const QString &line : logged) {
        // The space in front and the line feed behind mark off the whole line. Without the line
        // feed, "while full 1.1" would also be found in "while full 1.10" and "while full 1.11".
        const QString whole = QLatin1Char(' ') + line + QLatin1Char('\n');
        EXPECT_EQ(text.count(whole), 1) << line.left(40).toStdString();
        // Each search starts at the previous match, so a line written too early is not found and
        // gives -1. On a miss the position stays put, which lets the remaining lines still be
        // checked.
        const qsizetype found = text.indexOf(whole, at);
        EXPECT_GE(found, at) << "out of order: " << line.left(40).toStdString();
        if (found >= 0)
            at = found;
    }
    EXPECT_LT(text.indexOf(QStringLiteral(" before the drive filled\n")), text.indexOf(QStringLiteral(" while full 0.0\n")));
    EXPECT_GT(text.indexOf(QStringLiteral(" room again\n")), at);
    // Every line whole on its own line: no part of a refused write is left in the file.
    static const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}"));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QStringLiteral("--- Vexo")) || stamped.match(line).hasMatch())
            << line.left(60).toStdString();
}

// Runs the test once for each value and names the cases, so a failure shows whether the session
// file still had room or was at its size.
INSTANTIATE_TEST_SUITE_P(SessionFile, DesktopLogFileSinkFullDriveAt, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "AtItsSize" : "WithRoom"; });

namespace {

using vexo::test::consoleHandler;
using vexo::test::consoleLines;

// Counts console lines that contain the text, not occurrences, so a line holding it twice counts
// once.
qsizetype consoleCount(const QString &needle)
{
    qsizetype count = 0;
    for (const QString &line : consoleLines())
        count += line.contains(needle) ? 1 : 0;
    return count;
}

} // namespace

// Under the bridge the sink's report of a failed write is itself a line for the failing file: it
// must not ask for a write that reports again, pass after pass, while the drive stays full; and
// what the refused writes held reaches the file once when room returns.
TEST_F(DesktopLogFileSinkFullDrive, AFullDriveIsReportedOnceUntilAWriteSucceedsAgain)
{
    vexo::test::clearConsoleLines();
    // Set before the bridge is installed and restored after the inner block ends. In that block
    // the route is declared after the sink and so is destroyed first.
    const QtMessageHandler before = qInstallMessageHandler(consoleHandler);
    const QString report = QStringLiteral("DesktopLogFileSink write failed");
    {
        auto sink = makeDiskSink();
        auto route = vexo::DesktopLogBridge::install(*sink);
        ASSERT_TRUE(QCoro::waitFor(sink->init()));
        // One period of a full drive, from filling it to the first writes after room returns. It
        // runs twice, because the report has to be made once in each period and not once in the
        // sink's lifetime.
        const auto fullSpell = [&](const QString &name) {
            fillDrive();
            // Past the page the file already holds on the drive.
            for (int i = 0; i < 20; ++i) {
                sink->appendLine(QStringLiteral("%1 %2 ").arg(name).arg(i) + QString(6000, QLatin1Char('x')));
                QCoro::waitFor(sink->flush());
            }
            // Left alone, a sink on a full drive goes quiet: no pass keeps arming the next.
            for (int pass = 0; pass < 20; ++pass) {
                QCoreApplication::processEvents();
                // An inactive timer means that nothing asks for another write, which is the quiet
                // state wanted here. The limit of 20 passes ends the loop if the sink keeps arming
                // it.
                if (!timer->active)
                    break;
                fireTimer();
                QCoro::waitFor(sink->flush());
            }
            EXPECT_FALSE(timer->active) << "the sink keeps writing to a full drive with nothing new to write";
            ASSERT_TRUE(QFile::remove(filler));
            sink->appendLine(name + QStringLiteral(" room again"));
            QCoro::waitFor(sink->flush());
            // The second flush covers lines that were appended while the first was running.
            QCoro::waitFor(sink->flush());
        };

        sink->appendLine(QStringLiteral("before the drive filled"));
        QCoro::waitFor(sink->flush());
        fullSpell(QStringLiteral("first"));
        // Twenty refused flushes give one report. It appears on the console and, being a log line
        // itself, waits with the others and reaches the file when there is room.
        EXPECT_EQ(consoleCount(report), 1);
        EXPECT_EQ(allLogText().count(report), 1);

        // A write went through in between: the next full drive is news again.
        fullSpell(QStringLiteral("second"));
        // The total is two because the successful writes between the two periods made the sink
        // ready to report again.
        EXPECT_EQ(consoleCount(report), 2);
        const QString text = allLogText();
        EXPECT_EQ(text.count(report), 2);
        // What a refused write held goes out once when room returns, never twice.
        for (const char *name : {"first", "second"})
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(text.count(QStringLiteral(" %1 %2 x").arg(QLatin1String(name)).arg(i)), 1) << name << " " << i;
        EXPECT_EQ(text.count(QStringLiteral(" second room again\n")), 1);
    }
    qInstallMessageHandler(before);
}

// A line given with an echo goes two ways: to the console handler without waiting, and into the
// file's batch like any other. The console line carries the same kind of stamp, but the session
// header is not echoed.
TEST_F(DesktopLogFileSinkTest, TheConsoleCopyGoesOutAtOnceWhileTheFileWaitsForItsBatch)
{
    vexo::test::clearConsoleLines();
    auto sink = makeSink();
    ASSERT_TRUE(QCoro::waitFor(sink->init()));
    const QString path = sink->currentFilePath();
    vexo::LogConsoleEcho echo;
    echo.handler = &consoleHandler;

    sink->appendLine(QStringLiteral("[Shell] module home"), echo);
    ASSERT_TRUE(waitUntil([] { return consoleLines().size() == 1; }, 5000))
        << "a reader of the console must not wait for the file's batch";
    EXPECT_TRUE(vexo::FormatDesktopLogTime::beginsWithStamp(consoleLines().first()));
    EXPECT_TRUE(consoleLines().first().endsWith(QStringLiteral(" [Shell] module home")));
    EXPECT_EQ(lineCount(readAll(path)), 1) << "the file still waits for the timer";
    fireTimer();
    ASSERT_TRUE(waitUntil([&] { return lineCount(readAll(path)) == 2; }));

    // Lines already on the console still count towards the batch: the 32nd writes at once.
    for (int i = 1; i <= 31; ++i) {
        sink->appendLine(QStringLiteral("line %1").arg(i), echo);
        // Waiting for each echo makes sure the line is already on the console before the next is
        // added, so the batch limit is tested with lines that have been echoed.
        ASSERT_TRUE(waitUntil([&] { return consoleLines().size() == 1 + i; }, 5000));
    }
    EXPECT_EQ(lineCount(readAll(path)), 2);
    sink->appendLine(QStringLiteral("line 32"), echo);
    ASSERT_TRUE(waitUntil([&] { return lineCount(readAll(path)) == 34; }))
        << "the 32nd line writes without the timer";
    // Fires the timer and flushes once more, although the batch is already out. A line still held
    // for the file or console would now appear a second time; the totals stay at 34 in the file
    // (header, first line and 32) and 33 on the console.
    fireTimer();
    QCoro::waitFor(sink->flush());
    const QString text = readAll(path);
    EXPECT_EQ(lineCount(text), 34) << "each line is written once";
    EXPECT_EQ(consoleLines().size(), 33) << "each line is echoed once";
    EXPECT_LT(text.indexOf(QStringLiteral(" [Shell] module home\n")), text.indexOf(QStringLiteral(" line 1\n")));
    EXPECT_LT(text.indexOf(QStringLiteral(" line 31\n")), text.indexOf(QStringLiteral(" line 32\n")));
}
