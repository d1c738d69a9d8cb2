// Every line the recording window logs while it records belongs to its own log, also those logged
// where a wait ends: a timer, a request's answer, a plug-in's reply, a reconnect's back-off. Here
// the window is the only code that logs, so whatever reaches the main window's log escaped it.

#include "pages/record/meeting_record_sub_window.h"
#include "services/core/desktop_log_bridge.h"
#include "services/core/desktop_log_file_sink.h"
#include "services/core/window_core_services.h"
#include "tests/audio/recording/recording_window_fixture.h"

#include <QDir>
#include <QFile>

namespace vexo {
namespace {

using test::waitUntil;

class RecordingWindowLogs : public test::RecordingWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logs.isValid());
        mainSink = makeSink("vexo.app", QStringLiteral("main"));
        meetingSink = makeSink("vexo.meeting.2", QStringLiteral("meeting"));
        ASSERT_TRUE(QCoro::waitFor(mainSink->init()));
        ASSERT_TRUE(QCoro::waitFor(meetingSink->init(DesktopLogFileSink::meetingWindowFilePrefix(QStringLiteral("2")))));
        mainRoute = DesktopLogBridge::install(*mainSink);
        meetingRoute = DesktopLogBridge::install(*meetingSink);
        openContext();
        ASSERT_FALSE(HasFatalFailure());
        // The window's core services start with its context, before it has a log of its own: their
        // first connectivity probe answers once the window has claimed its objects.
        (void)WindowCoreServices::ensure(*context);
        // As the window's start-up claims them, once its HTTP client is ready.
        claimMeetingRecordWindowLogs(*meetingSink, *context, &body);
        ASSERT_TRUE(signIn(*auth, *context));
        // Built from the window's start-up event, as the app builds it, with its monitors.
        onWindow([this] { openWindow(); });
        ASSERT_TRUE(waitUntil([this] { return live != nullptr; }, 10'000));
    }
    void TearDown() override
    {
        RecordingWindowFixture::TearDown();
        meetingRoute.reset();
        mainRoute.reset();
    }
    // Each sink in folders of its own, so its files are read apart.
    std::unique_ptr<DesktopLogFileSink> makeSink(const QByteArray &category, const QString &folder)
    {
        DesktopLogFileSinkOptions options;
        options.supportFolder = logs.filePath(folder + QStringLiteral("/support"));
        options.documentsFolder = logs.filePath(folder + QStringLiteral("/documents"));
        options.categoryName = category;
        return std::make_unique<DesktopLogFileSink>(std::move(options));
    }
    // The lines of every file the sink wrote, rotated ones included.
    static QStringList linesOf(DesktopLogFileSink &sink)
    {
        QCoro::waitFor(sink.flush());
        const QFileInfo current(sink.currentFilePath());
        QStringList lines;
        for (const QFileInfo &file : current.dir().entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile in(file.filePath());
            if (in.open(QIODevice::ReadOnly))
                lines << QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        return lines;
    }

    QTemporaryDir logs;
    std::unique_ptr<DesktopLogFileSink> mainSink;
    std::unique_ptr<DesktopLogFileSink> meetingSink;
    std::unique_ptr<DesktopLogBridge::Registration> mainRoute;
    std::unique_ptr<DesktopLogBridge::Registration> meetingRoute;
};

TEST_F(RecordingWindowLogs, WhatTheWindowLogsWhileItRecordsStaysInItsOwnLog)
{
    test::SteppedTonePlayer speech(74u);
    MeetingRecordSession &session = live->session();
    ASSERT_TRUE(startWithLiveText()) << "phase " << meetingRecordPhaseName(session.phase()).toStdString();

    // Pause and resume, a mark, a rename, a dead route then a refused socket and its recovery, a
    // nearly full drive.
    // Each started from an event of the window, as its buttons start them.
    onWindow([&] { (void)session.pauseRecording(); });
    ASSERT_TRUE(waitUntil([&] { return session.phase() == MeetingRecordPhase::paused; }, 10'000));
    onWindow([&] { (void)session.resumeRecording(); });
    ASSERT_TRUE(waitUntil([&] { return session.phase() == MeetingRecordPhase::recording; }, 10'000));
    onWindow([&] { session.markMoment(); });
    ASSERT_TRUE(waitUntil([&] { return !session.markInFlight(); }, 10'000));
    onWindow([&] { (void)session.speakerRename().applyManualNameToLastSegment(QStringLiteral("Ada Lovelace")); });
    ASSERT_TRUE(waitUntil([&] { return !session.speakerRename().renameInFlight(); }, 10'000));
    // A dead route first, so frames the server never took are handed back once it answers again.
    hub().setSilent(true);
    (void)waitUntil([] { return false; }, 2'000);
    hub().refuseHandshakes(503, 2);
    hub().setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return session.networkOffline() || session.serviceUnavailable(); }, 20'000));
    ASSERT_TRUE(waitUntil([&] { return !session.networkOffline() && !session.serviceUnavailable(); },
                          int(MeetingRecordSession::recoveryRetryMaxMs) + 10'000));
    freeBytes = 30'000'000;
    ASSERT_TRUE(waitUntil([&] { return session.storageAlert() == MeetingLocalStorageAlert::warning; }, 30'000));
    (void)waitUntil([] { return false; }, 1'000);

    const QStringList own = linesOf(*meetingSink);
    EXPECT_GT(own.size(), 20) << "the window's own log is nearly empty";
    // The recording's own lines: the stream, its recovery, the capture, the gate, the drive. (The
    // in-process stand-in's Qt warnings land in the main log, and so does what the context logs
    // while the fixture builds it, outside any event of the window.)
    static const QStringList recordingTags{
        QStringLiteral("[MEETING]"),        QStringLiteral("[RuntimeDiag] WS_MEETING"), QStringLiteral("[SystemProxy]"),
        QStringLiteral("[DesktopMicCapture]"), QStringLiteral("[WindowsAudioRecorder]"), QStringLiteral("AudioRecorderService:"),
        QStringLiteral("[POINTS]"),         QStringLiteral("[DISK]"),                  QStringLiteral("[MeetingRecord"),
        QStringLiteral("[Connectivity] status")};
    QStringList escaped;
    for (const QString &line : linesOf(*mainSink)) {
        const auto has = [&line](const QString &tag) { return line.contains(tag); };
        if (std::any_of(recordingTags.begin(), recordingTags.end(), has))
            escaped << line;
    }
    EXPECT_TRUE(escaped.isEmpty()) << "recording lines in the main log:\n" << escaped.join(u'\n').toStdString();
    // Those logged where a wait ends outside the window's events: the first frame (the capture's
    // own timer), the socket's drop and its back-off (Qt's queued disconnect), the frames the
    // dropped stream hands back, and the connectivity probe after the failure.
    static const QStringList waitEnds{QStringLiteral("[MEETING] audio #1 "), QStringLiteral("[MEETING] realtime service unavailable"),
                                      QStringLiteral("[MEETING] realtime recovery retry in"),
                                      QStringLiteral("[MEETING] audio handed back"), QStringLiteral("[Connectivity] status")};
    for (const QString &line : waitEnds)
        EXPECT_TRUE(std::any_of(own.begin(), own.end(), [&line](const QString &l) { return l.contains(line); }))
            << line.toStdString() << " is not in the window's own log";
}

} // namespace
} // namespace vexo
