// The running recording's watchers against the stand-in meeting service: the 20 s disk probe and
// what each amount of free space does to the recording, and the low-input and silent-microphone
// banners fed by the frames' levels.

#include "tests/net/recording/record_session_harness.h"

namespace vexo {
namespace {

using test::waitUntil;

// Counts exact matches of one request name in the hub's log, so a test can assert that a request
// went out once or not at all. Requests still on the wire are missing from the log, which is why
// callers flush or wait first.
int monitorRequestCount(const QStringList &log, const char *name)
{
    return int(log.count(QLatin1String(name)));
}

using RecordSessionFixtureForGates = test::RecordSessionFixture;

// Runs the session with its disk probe switched on. Tests set `freeBytes` for the probe to read,
// with an empty optional meaning no figure, and `diskProbes` counts the readings.
class RecordDiskMonitorTest : public test::RecordSessionFixture
{
protected:
    void SetUp() override
    {
        // `probeDisk` has to be set before `makeSession()` runs, so the session from the base
        // set-up is replaced. The explicit reset comes first because a plain assignment would
        // build the new session while the old one was still alive.
        test::RecordSessionFixture::SetUp();
        probeDisk = true;
        session.reset();
        session = makeSession();
    }
    // One probe period, and what the probe's pause or resume sends.
    void nextProbe()
    {
        advance(MeetingRecordSession::diskProbeIntervalMs, 2'000);
        flushWire();
    }
};

// Building the session probes once by itself. The next probe comes when exactly one period has
// passed: 19 s add nothing, and the second after that brings the count to 2.
TEST_F(RecordDiskMonitorTest, ProbesAtOnceAndEveryTwentySecondsInEveryPhase)
{
    EXPECT_EQ(diskProbes, 1);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::idle);
    freeBytes = 57'600'000;
    advance(19'000, 1'000);
    EXPECT_EQ(diskProbes, 1);
    EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::none);
    advance(1'000, 1'000);
    EXPECT_EQ(diskProbes, 2);
    EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::warning);
    // Exhausted before any recording runs: the alert only, nothing to pause, no overlay.
    freeBytes = 1'920'000;
    nextProbe();
    EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::exhausted);
    EXPECT_EQ(session->blockingKind(), std::nullopt);
    // With no figure to read, the alert becomes unknown instead of staying exhausted, so an
    // unreadable disk is told apart from a full one.
    freeBytes.reset();
    nextProbe();
    EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::unknown);
}

// Pins the limit from both sides: 1'920'001 free bytes give a warning and the recording goes on,
// while 1'920'000 already counts as exhausted and pauses it.
TEST_F(RecordDiskMonitorTest, ExhaustedDiskPausesTheRecordingOnceAndKeepsWhatWasCaptured)
{
    ASSERT_TRUE(startRecording());
    capture.feed(10);
    freeBytes = 1'920'001;
    nextProbe();
    EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::warning);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::recording);
    EXPECT_EQ(session->blockingKind(), std::nullopt);

    capture.feed(5);
    freeBytes = 1'920'000;
    nextProbe();
    EXPECT_EQ(session->phase(), MeetingRecordPhase::paused);
    EXPECT_EQ(session->blockingKind(), MeetingRecordBlockingKind::localSavePaused);
    EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::exhausted);
    EXPECT_EQ(capture.pauses, 1);
    EXPECT_FALSE(capture.running);
    // Later probes while the overlay shows send nothing more.
    freeBytes = 1'000;
    nextProbe();
    nextProbe();
    EXPECT_EQ(capture.pauses, 1);
    // The hub's log is checked as well as the capture's own count: repeated probes must not send a
    // second pause, and a full disk must not end the meeting.
    EXPECT_EQ(monitorRequestCount(hub().requestLog(), meeting_ws::reqPause), 1);
    EXPECT_EQ(monitorRequestCount(hub().requestLog(), meeting_ws::reqStop), 0);
    // All 15 frames, 10 before the warning and 5 before the pause, must be on the server, so the
    // automatic pause drops nothing already captured.
    const auto report = hub().audioReport(*session->meetingId());
    EXPECT_TRUE(report.pcm == capture.produced);
}

TEST_F(RecordDiskMonitorTest, ExhaustedWhilePausedShowsTheOverlayWithoutAnotherPause)
{
    ASSERT_TRUE(startRecording());
    (void)session->pauseRecording();
    // The pause runs as a task whose result is dropped. Without this wait the probe could still
    // find the session recording and the test would exercise a different case.
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    freeBytes = 100;
    nextProbe();
    EXPECT_EQ(session->blockingKind(), MeetingRecordBlockingKind::localSavePaused);
    // The one pause counted here is the user's own; the probe adds the overlay and leaves the
    // paused capture alone.
    EXPECT_EQ(capture.pauses, 1);
    EXPECT_EQ(monitorRequestCount(hub().requestLog(), meeting_ws::reqPause), 1);
}

TEST_F(RecordDiskMonitorTest, TryAgainProbesFirstAndResumesOnlyWithRoomOnTheDisk)
{
    ASSERT_TRUE(startRecording());
    freeBytes = 0;
    nextProbe();
    ASSERT_EQ(session->blockingKind(), MeetingRecordBlockingKind::localSavePaused);
    // The periodic probe has already raised the count, so the button's probe is measured against
    // this baseline. Simulated time stands still until then, which rules out the timer as the
    // source of the extra probe.
    const int probesBefore = diskProbes;

    (void)session->blockingPrimary();
    ASSERT_TRUE(waitUntil([&] { return diskProbes == probesBefore + 1; }));
    // Gives a wrong resume time to show itself before the checks that nothing changed.
    settle(20);
    EXPECT_EQ(session->blockingKind(), MeetingRecordBlockingKind::localSavePaused);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::paused);
    EXPECT_EQ(capture.resumes, 0);

    // With room again, the same button probes, clears the overlay and the alert, and resumes. The
    // single resume request at the end shows that the first, failed attempt sent none.
    freeBytes = 500'000'000;
    (void)session->blockingPrimary();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording; }));
    EXPECT_EQ(session->blockingKind(), std::nullopt);
    EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::none);
    flushWire();
    EXPECT_EQ(monitorRequestCount(hub().requestLog(), meeting_ws::reqResume), 1);
}

TEST_F(RecordDiskMonitorTest, EndAndSaveFromTheOverlayStopsWithSave)
{
    ASSERT_TRUE(startRecording());
    capture.feed(4);
    freeBytes = 0;
    nextProbe();
    ASSERT_EQ(session->blockingKind(), MeetingRecordBlockingKind::localSavePaused);
    (void)session->blockingSecondary();
    // The handoff overlay replaces the disk one only when the stop has gone through, so the
    // request log and the saved list can be read straight afterwards.
    ASSERT_TRUE(waitUntil([&] { return session->blockingKind() == MeetingRecordBlockingKind::handoff; }));
    EXPECT_EQ(monitorRequestCount(hub().requestLog(), meeting_ws::reqStop), 1);
    EXPECT_EQ(saved.size(), 1);
}

TEST_F(RecordDiskMonitorTest, TheExitTeardownStopsTheProbe)
{
    ASSERT_TRUE(startRecording());
    (void)session->prepareWindowExitTeardown();
    // Waits for the connection to close, so the probe count taken next belongs to a finished
    // teardown.
    ASSERT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; }));
    const int probes = diskProbes;
    freeBytes = 0;
    // Three whole periods pass with a full disk. A surviving timer would raise the count by three
    // and bring up the overlay.
    advance(3 * MeetingRecordSession::diskProbeIntervalMs, 5'000);
    EXPECT_EQ(diskProbes, probes);
    EXPECT_EQ(session->blockingKind(), std::nullopt);
}

class RecordInputMonitorTest : public test::RecordSessionFixture
{
protected:
    // Feeds one frame per level, because the monitor counts frames. The level is set before the
    // feed so that the frame carries it.
    void feedLevels(const QList<int> &levels)
    {
        for (int level : levels) {
            capture.volume = level;
            capture.feed(1);
        }
    }
};

// Walks the counter's three bands: 3 counts as quiet, 8 leaves the count as it is, and 12 clears
// the flag.
TEST_F(RecordInputMonitorTest, LowFlagRisesOnTheSixteenthQuietFrameAndNeedsTwelveToClear)
{
    ASSERT_TRUE(startRecording());
    QList<int> levels;
    for (int i = 0; i < 15; ++i)
        levels << 3 << 8; // the eights neither count nor restart the count
    // These 30 frames hold 15 quiet ones, one short of the 16 that raise the flag.
    feedLevels(levels);
    EXPECT_FALSE(session->lowInputVolume());
    feedLevels({3});
    EXPECT_TRUE(session->lowInputVolume());
    // The flag does not fall as soon as the level leaves the quiet band: 11 is still too low,
    // which keeps the banner from flickering around one threshold.
    feedLevels({11, 6, 11});
    EXPECT_TRUE(session->lowInputVolume());
    feedLevels({12});
    EXPECT_FALSE(session->lowInputVolume());
    // Cleared means counted from zero again.
    feedLevels(QList<int>(15, 0));
    EXPECT_FALSE(session->lowInputVolume());
    feedLevels({0});
    EXPECT_TRUE(session->lowInputVolume());
}

// Forty silent frames would raise the flag more than twice over, yet they leave no trace. After
// the grace it still takes 16 new ones, so frames inside the grace are not counted towards a later
// flag.
TEST_F(RecordInputMonitorTest, NoFlagDuringTheGraceAfterAMicrophoneSwitch)
{
    ASSERT_TRUE(startRecording());
    session->beginInputDetectGrace();
    feedLevels(QList<int>(40, 0));
    EXPECT_FALSE(session->lowInputVolume());
    // Advancing by exactly the grace length is enough to end it.
    clock.advanceBy(MeetingRecordSession::inputDetectGraceMs);
    feedLevels(QList<int>(15, 0));
    EXPECT_FALSE(session->lowInputVolume());
    feedLevels({0});
    EXPECT_TRUE(session->lowInputVolume());
}

TEST_F(RecordInputMonitorTest, SilentMicrophoneKeepsItsBannerUntilAnAudibleFrame)
{
    ASSERT_TRUE(startRecording());
    session->setMicUnavailable(true);
    // Thirty silent frames are well past the 16 that would otherwise raise the low-input flag, so
    // its absence here is due to the other banner.
    feedLevels(QList<int>(30, 0));
    EXPECT_TRUE(session->micUnavailable());
    EXPECT_FALSE(session->lowInputVolume()); // one banner at a time
    // Level 1 is enough to prove that the microphone delivers something, although it is far below
    // the 12 that clears the low-input flag.
    feedLevels({1});
    EXPECT_FALSE(session->micUnavailable());
}

TEST_F(RecordInputMonitorTest, ServerTextAndResumeClearTheLowFlag)
{
    ASSERT_TRUE(startRecording());
    feedLevels(QList<int>(16, 2));
    ASSERT_TRUE(session->lowInputVolume());
    // Recognised text shows that speech is getting through, so it clears the flag whatever the
    // frame levels say.
    BackMeetingAsrTextData asr;
    asr.segmentId = QStringLiteral("seg-1");
    asr.fixedText = QStringLiteral("hello");
    session->onAsrText(asr);
    EXPECT_FALSE(session->lowInputVolume());
    // The count started again: fifteen more quiet frames are not enough.
    feedLevels(QList<int>(15, 2));
    EXPECT_FALSE(session->lowInputVolume());
    // Raises the flag once more, so that the pause and resume below have something to clear.
    feedLevels({2});
    ASSERT_TRUE(session->lowInputVolume());

    (void)session->pauseRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
    (void)session->resumeRecording();
    ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording; }));
    EXPECT_FALSE(session->lowInputVolume());
}

struct RecordDurationTextCase
{
    qint64 elapsedMs;
    const char *text;
};

TEST_F(RecordInputMonitorTest, ElapsedTimeReadsHoursMinutesSecondsWithoutACap)
{
    // Parts of a second are cut off, not rounded: 3'599'999 ms stays at 00:59:59. Hours do not
    // wrap at a day or stop at two digits: 360'000'000 ms is 100 hours.
    const RecordDurationTextCase cases[] = {
        {0, "00:00:00"},           {999, "00:00:00"},           {61'000, "00:01:01"},
        {3'599'999, "00:59:59"},   {3'600'000, "01:00:00"},     {360'000'000, "100:00:00"},
    };
    for (const RecordDurationTextCase &c : cases) {
        session->onDuration(c.elapsedMs);
        EXPECT_EQ(session->durationText(), QLatin1String(c.text)) << c.elapsedMs;
    }
}

} // namespace
} // namespace vexo

namespace vexo {
namespace {

// A gate that stops before the free space is probed has no figure of it: the refusal shows its own
// dialog or overlay, and no "cannot confirm free space" beside it.
TEST_F(RecordSessionFixtureForGates, AStartRefusedBeforeTheDiskProbeShowsNoFreeSpaceAlert)
{
    const QList<std::pair<const char *, MeetingEntryCheckOutcome>> refusals{
        {"credits", MeetingEntryCheckOutcome::creditsInsufficient},
        {"subscription", MeetingEntryCheckOutcome::subscriptionRequired},
        {"pre-check failed", MeetingEntryCheckOutcome::precheckFailed},
        {"microphone", MeetingEntryCheckOutcome::microphoneDenied},
    };
    for (const auto &[name, outcome] : refusals) {
        SCOPED_TRACE(name);
        // Every refusal gets a new session, so an alert or overlay left by the previous row cannot
        // affect the result.
        session.reset();
        session = makeSession();
        MeetingEntryCheckResult refused; // storage left at its default, as the checks leave it
        refused.outcome = outcome;
        entryQueue.push_back(refused);
        (void)session->runEntryGateAndStart();
        ASSERT_TRUE(waitUntil([&] { return !session->gateRunning(); }));
        EXPECT_NE(session->phase(), MeetingRecordPhase::recording);
        EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::none);
    }
    // A gate that probed and could not read the figure does say so.
    session.reset();
    // The counterpart to the refusals: an unknown figure does not stop the start, but its alert
    // stays visible while recording.
    session = makeSession();
    MeetingEntryCheckResult unread;
    unread.outcome = MeetingEntryCheckOutcome::ready;
    unread.storage = MeetingLocalStorageAlert::unknown;
    entryQueue.push_back(unread);
    ASSERT_TRUE(startRecording());
    EXPECT_EQ(session->storageAlert(), MeetingLocalStorageAlert::unknown);
}

} // namespace
} // namespace vexo
