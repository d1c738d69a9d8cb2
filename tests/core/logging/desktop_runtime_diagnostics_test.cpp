/*
 * Checks the runtime diagnostics line on its own, then as log sessions write it to disk. Functions
 * registered by name supply the values of a snapshot line, so the first test needs no file. The
 * session tests start sessions numbered 0 and 7, log through Qt, flush the sink and only then read
 * the file back. Sessions sharing the same folders are told apart by file name and logging
 * category.
 */
#include "services/core/desktop_runtime_diagnostics.h"

#include "services/core/desktop_log_session.h"
#include "tests/core/logging/log_test_support.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <qcoro/qcorotask.h>

#include <stdexcept>

using vexo::DesktopRuntimeDiagnostics;

Q_LOGGING_CATEGORY(diagTestCategory, "vexo.test.diag")

TEST(DesktopRuntimeDiagnostics, SnapshotCarriesPidMemoryAndValuesInOrder)
{
    DesktopRuntimeDiagnostics diagnostics(diagTestCategory());
    diagnostics.mergeContextProviders({{"meetingPhase", [] { return QVariant("recording"); }},
                                       {"segments", [] { return QVariant(12); }},
                                       {"broken", []() -> QVariant { throw std::runtime_error("boom"); }},
                                       {"uiCoalesce", [] { return QVariant(true); }}});
    // A merged name keeps its place and takes the new function.
    diagnostics.mergeContextProviders({{"segments", [] { return QVariant(13); }}, {"extra", [] { return QVariant(); }}});
    const QString line = diagnostics.snapshotLine(QStringLiteral("recording_started"));
    // Anchored at both ends, so an extra, missing or reordered field fails. A function that throws
    // yields err without losing the fields after it, and an invalid QVariant yields null.
    const QRegularExpression shape(QStringLiteral(
        "^\\[RuntimeDiag\\] reason=recording_started pid=(\\d+) rss=\\d+\\.\\dMB meetingPhase=recording segments=13 "
        "broken=err uiCoalesce=true extra=null$"));
    const auto match = shape.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    EXPECT_EQ(match.captured(1).toLongLong(), QCoreApplication::applicationPid());
    // The pattern would accept 0.0, so this separately demands a memory figure that does not print
    // as zero.
    EXPECT_FALSE(line.contains(QStringLiteral("rss=0.0MB")));

    diagnostics.removeContextProviders();
    // uiCoalesce stood between broken and extra; this ending shows it gone while those two stay,
    // so the call without arguments is not a full clear.
    EXPECT_TRUE(diagnostics.snapshotLine(QStringLiteral("periodic")).endsWith(QStringLiteral(" broken=err extra=null")));
}

// Each test gets fresh temporary folders. The fixture's settable clock and manual timer are not
// handed to these sessions, which run on the option defaults.
class DesktopLogSessionTest : public vexo::test::LogFolderFixture
{
};

TEST_F(DesktopLogSessionTest, StartWritesTheFirstSnapshotIntoTheWindowsFile)
{
    vexo::DesktopLogFileSinkOptions options;
    options.supportFolder = support.path();
    options.documentsFolder = documents.path();
    vexo::DesktopLogSession session(0, std::move(options));
    ASSERT_TRUE(QCoro::waitFor(session.start()));
    EXPECT_TRUE(session.diagnostics().isRunning());
    session.diagnostics().mergeContextProviders({{"segments", [] { return QVariant(1); }}});
    // start() empties the registered values again.
    session.diagnostics().start();
    qInfo("[Bootstrap] ready");
    QCoro::waitFor(session.sink().flush());
    const QString text = readAll(session.sink().currentFilePath());
    EXPECT_TRUE(QFileInfo(session.sink().currentFilePath()).fileName().startsWith(QStringLiteral("vexo_app_")));
    // One snapshot comes from session.start() and one from the explicit restart. Had segments
    // survived the restart, the second would show segments=1.
    EXPECT_EQ(text.count(QStringLiteral("[RuntimeDiag] reason=periodic pid=")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("segments=")));
    EXPECT_TRUE(text.contains(QStringLiteral(" [Bootstrap] ready\n")));
}

TEST_F(DesktopLogSessionTest, MeetingWindowWritesItsOwnFile)
{
    vexo::DesktopLogFileSinkOptions mainOptions;
    mainOptions.supportFolder = support.path();
    mainOptions.documentsFolder = documents.path();
    vexo::DesktopLogSession main(0, std::move(mainOptions));
    vexo::DesktopLogFileSinkOptions meetingOptions;
    meetingOptions.supportFolder = support.path();
    meetingOptions.documentsFolder = documents.path();
    vexo::DesktopLogSession meeting(7, std::move(meetingOptions));
    ASSERT_TRUE(QCoro::waitFor(main.start()));
    ASSERT_TRUE(QCoro::waitFor(meeting.start()));
    // Logging through the session's own category routes the line to file 7; the last check proves
    // it does not also reach file 0.
    qCInfo(meeting.category()) << "[Recorder] meeting only";
    QCoro::waitFor(main.sink().flush());
    QCoro::waitFor(meeting.sink().flush());
    const QString meetingFile = meeting.sink().currentFilePath();
    EXPECT_TRUE(QFileInfo(meetingFile).fileName().startsWith(QStringLiteral("vexo_meeting_7_")));
    EXPECT_TRUE(readAll(meetingFile).contains(QStringLiteral("[Recorder] meeting only")));
    EXPECT_TRUE(readAll(meetingFile).contains(QStringLiteral("[RuntimeDiag] reason=periodic")));
    EXPECT_FALSE(readAll(main.sink().currentFilePath()).contains(QStringLiteral("meeting only")));
}
