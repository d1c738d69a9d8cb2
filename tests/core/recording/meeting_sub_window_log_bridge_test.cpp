/*
 * Checks the log file shared between a recording window and the main window. On the writing side,
 * installWriter makes the lines of a log sink also land in the shared file, and appendSharedLine
 * adds single lines directly. On the reading side, startForwardingToConsole sets the starting
 * point and each forwardOnce prints the whole lines added since. The read position and any
 * unfinished line carry over from one pass to the next. The tests append bytes and call
 * forwardOnce by hand, so they do not depend on timing.
 */
#include "services/recording/meeting_sub_window_log_bridge.h"

#include "services/core/desktop_log_bridge.h"
#include "services/core/desktop_log_file_sink.h"
#include "tests/core/logging/log_test_support.h"

#include <QCoreApplication>
#include <QFile>

#include <qcoro/qcorotask.h>

using vexo::MeetingSubWindowLogBridge;

namespace {

class MeetingSubWindowLogBridgeTest : public vexo::test::LogFolderFixture
{
protected:
    QStringList printed;

    // The callback refers to the fixture's `printed`, which keeps order and repeats, so a line
    // printed twice would show.
    MeetingSubWindowLogBridge::ConsolePrint collect()
    {
        return [this](const QString &line) { printed << line; };
    }

    static void append(const QString &path, const QByteArray &bytes)
    {
        // The local QFile closes on return, which flushes the bytes to disk before the next
        // forwardOnce reads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }
};

} // namespace

TEST_F(MeetingSubWindowLogBridgeTest, EveryLineOfTheRecordingWindowReachesTheSharedFileMaskedAndStamped)
{
    auto sink = makeSink("vexo.meeting.5");
    ASSERT_TRUE(QCoro::waitFor(sink->init(vexo::DesktopLogFileSink::meetingWindowFilePrefix("5"))));
    // Routed as the window's log session routes it.
    auto route = vexo::DesktopLogBridge::install(*sink);
    MeetingSubWindowLogBridge writer(support.path());
    writer.installWriter(*sink, QStringLiteral("5"));
    sink->appendLine(QStringLiteral("[MEETING] headers x-user-token: tok-SECRET-9"));
    sink->appendLine(QStringLiteral("[MEETING] second"));
    // Waits for the sink's pending lines before the files are read.
    QCoro::waitFor(sink->flush());
    writer.appendSharedLine(QStringLiteral("[MeetingSubWin] direct"));
    writer.appendSharedLine(QString());

    const QString shared = readAll(writer.sharedLogPath());
    EXPECT_EQ(writer.sharedLogPath(), QDir(support.path()).filePath(QStringLiteral("meeting_subwindow.log")));
    const QStringList lines = shared.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four lines: the notice that installWriter writes itself, the two from the sink and the
    // direct one. The null line added nothing.
    ASSERT_EQ(lines.size(), 4) << shared.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[MeetingSubWin] writer installed windowId=5 pid=") +
                                  QString::number(QCoreApplication::applicationPid())))
        << lines[0].toStdString();
    // The token value is replaced before it reaches the shared file. endsWith is used because a
    // time stamp stands in front.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[MEETING] headers x-user-token: ***"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[MEETING] second")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("[MeetingSubWin] direct")));
    for (const QString &line : lines)
        EXPECT_TRUE(vexo::FormatDesktopLogTime::beginsWithStamp(line)) << line.toStdString();
    // The window's own file has the same lines.
    EXPECT_TRUE(readAll(sink->currentFilePath()).contains(QStringLiteral("[MEETING] second")));
}

TEST_F(MeetingSubWindowLogBridgeTest, TheMainWindowPrintsOnlyNewWholeLinesOnce)
{
    MeetingSubWindowLogBridge main(support.path());
    const QString path = main.sharedLogPath();
    append(path, "2026-12-14 09:00:00.000 [MEETING] from an earlier run\n");
    // Starting after the first append puts the read position behind the earlier run's line.
    main.startForwardingToConsole(collect());
    main.forwardOnce();
    EXPECT_TRUE(printed.isEmpty()) << "older content is never replayed";

    // A line written in two pieces, the first without its line feed, is printed once, whole.
    append(path, "2026-12-14 09:05:07.000 [MEETING] half");
    main.forwardOnce();
    EXPECT_TRUE(printed.isEmpty());
    append(path, " and the rest\n2026-12-14 09:05:08.000 [MEETING] next\n");
    main.forwardOnce();
    // The second pass finds nothing new, so the exact list below also proves that no line is
    // repeated.
    main.forwardOnce();
    EXPECT_EQ(printed, QStringList({QStringLiteral("[MeetingSubWin] 2026-12-14 09:05:07.000 [MEETING] half and the rest"),
                                    QStringLiteral("[MeetingSubWin] 2026-12-14 09:05:08.000 [MEETING] next")}));
}

TEST_F(MeetingSubWindowLogBridgeTest, AFileThatComesBackShorterIsReadFromItsStart)
{
    MeetingSubWindowLogBridge main(support.path());
    const QString path = main.sharedLogPath();
    main.startForwardingToConsole(collect());
    append(path, "2026-12-14 09:05:07.000 [MEETING] a long first line of the old file\n");
    main.forwardOnce();
    ASSERT_EQ(printed.size(), 1);
    ASSERT_TRUE(QFile::remove(path));
    // A pass while the file is missing must neither print nor upset the passes after it.
    main.forwardOnce();
    // The old file held 68 bytes and the new one holds 38, so a position kept from the old file
    // would lie past the end and the new line would be missed.
    append(path, "2026-12-14 09:06:00.000 [MEETING] new\n");
    main.forwardOnce();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed.last(), QStringLiteral("[MeetingSubWin] 2026-12-14 09:06:00.000 [MEETING] new"));
}

TEST_F(MeetingSubWindowLogBridgeTest, ACharacterSplitBetweenTwoWritesIsPrintedIntact)
{
    MeetingSubWindowLogBridge main(support.path());
    const QString path = main.sharedLogPath();
    main.startForwardingToConsole(collect());
    const QByteArray line = QStringLiteral("2026-12-14 09:05:07.000 [MEETING] 会议\n").toUtf8();
    // Cutting one byte into the character leaves two bytes for the second write. Decoding each
    // piece separately would give replacement characters, so the bytes have to be joined before
    // they are decoded.
    const qsizetype cut = line.indexOf("会") + 1; // inside the character's three bytes
    append(path, line.left(cut));
    main.forwardOnce();
    append(path, line.mid(cut));
    main.forwardOnce();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed.first(), QStringLiteral("[MeetingSubWin] 2026-12-14 09:05:07.000 [MEETING] 会议"));
}
