// The chat start window after a meeting-record window released the microphone, on a manual clock.

#include "tests/support/capture_fakes.h"
#include "services/media/audio_recording_handoff_guard.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vexo;

namespace {

QStringList g_guardLog;

void captureGuardLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_guardLog.append(message);
}

// The manual clock seen through a wall clock that can be set back; timers stay monotonic.
class SettableWallClock final : public Clock
{
public:
    explicit SettableWallClock(ManualClock &base)
        : m_base(base)
    {
    }
    [[nodiscard]] qint64 nowMs() const override { return m_base.nowMs() + offsetMs; }
    [[nodiscard]] std::unique_ptr<ClockTimer> createTimer() override { return m_base.createTimer(); }

    qint64 offsetMs = 0;

private:
    ManualClock &m_base;
};

struct HandoffFixture : ::testing::Test
{
    ManualClock clock;
    SettableWallClock wall{clock};
    AudioRecordingHandoffGuard guard{wall};

    // How long a chat start waits, in ms of the manual clock; -1 when it never completes.
    qint64 waitOf()
    {
        const qint64 before = clock.nowMs();
        g_guardLog.clear();
        const auto previous = qInstallMessageHandler(captureGuardLog);
        auto result = test::runUntilDone(clock, guard.waitForChatStartWindow(), 5000);
        qInstallMessageHandler(previous);
        return result ? clock.nowMs() - before : -1;
    }
};

} // namespace

TEST_F(HandoffFixture, NoMeetingExitStartsAtOnce)
{
    EXPECT_FALSE(guard.lastMeetingExitAt());
    EXPECT_EQ(waitOf(), 0);
    EXPECT_TRUE(g_guardLog.isEmpty());
}

TEST_F(HandoffFixture, ChatStartWaitsOutTheRestOfTheWindow)
{
    struct Case
    {
        qint64 sinceExitMs;
        qint64 expectedWaitMs;
    };
    for (const Case c : {Case{0, 1200}, Case{500, 700}, Case{1199, 1}, Case{1200, 0}, Case{2000, 0}}) {
        guard.markMeetingExit();
        test::advance(clock, c.sinceExitMs, 1);
        const qint64 waited = waitOf();
        // The manual clock moves in 5 ms steps while waiting.
        EXPECT_GE(waited, c.expectedWaitMs) << c.sinceExitMs;
        EXPECT_LT(waited, c.expectedWaitMs + 5) << c.sinceExitMs;
        if (c.expectedWaitMs > 0) {
            ASSERT_EQ(g_guardLog.size(), 1) << c.sinceExitMs;
            EXPECT_EQ(g_guardLog.front(), QStringLiteral("[AudioRecordingHandoffGuard] wait %1ms before chat recording start")
                                              .arg(c.expectedWaitMs));
        } else {
            EXPECT_TRUE(g_guardLog.isEmpty()) << c.sinceExitMs;
        }
    }
}

TEST_F(HandoffFixture, EachExitRestartsTheWindow)
{
    guard.markMeetingExit();
    test::advance(clock, 1000, 1);
    guard.markMeetingExit();
    test::advance(clock, 300, 1);
    const qint64 waited = waitOf();
    EXPECT_GE(waited, 900);
    EXPECT_LT(waited, 905);
}

TEST_F(HandoffFixture, WallClockSetBackNeverStretchesTheWait)
{
    guard.markMeetingExit();
    wall.offsetMs = -60 * 60 * 1000;
    const qint64 waited = waitOf();
    ASSERT_GE(waited, 0);
    EXPECT_LE(waited, AudioRecordingHandoffGuard::kHandoffWindowMs + 5);
}
