/*
 * Plays PCM through a PcmStreamPlayer into a sink that runs on a ManualClock, and checks the audio
 * configuration parser and the WAV header builder as well. Bytes go in through feedDelta and leave
 * for the device at timed drains; finish marks the reply complete, and the sink notes what
 * happened in the shared log. Simulated time moves when a test calls advance, so the order is
 * start, feed, finish, then the clock.
 */
#include "mock/manual_clock.h"
#include "services/speech/pcm_audio_format.h"
#include "services/speech/pcm_stream_player.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/net/speech/clock_pcm_sink.h"
#include "tests/support/gateway_fixture.h"

#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::ClockPcmSink;
using test::CoroCapture;

// The streaming player on a device that plays in simulated time.
class PcmSinkPlaybackTest : public ::testing::Test
{
protected:
    PcmSinkPlaybackTest()
    {
        // Player and sink share one clock, so drains, play retries and the simulated sound move
        // together when advance is called.
        player = std::make_unique<PcmStreamPlayer>(std::make_unique<ClockPcmSink>(clock, log), clock);
        player->addPlaybackEndedListener(&owner, [this] {
            ++ended;
            endedAtMs = clock.nowMs();
        });
    }
    // Runs the event loop until the start coroutine is done and only then reads its value. False
    // covers both a refused start and one that is not done within the limit.
    bool started(const QString &id)
    {
        CoroCapture<bool> start(player->start(id));
        test::waitUntil([&] { return start.done(); }, 2000);
        return start.done() && start.value();
    }
    void advance(qint64 ms) { clock.advanceBy(ms); }

    // The player is declared after clock and log, so it is destroyed before them; the sink it owns
    // works with both.
    ManualClock clock;
    ClockPcmSink::Log log;
    std::unique_ptr<PcmStreamPlayer> player;
    QObject owner;
    int ended = 0;
    qint64 endedAtMs = 0;
};

TEST_F(PcmSinkPlaybackTest, DrainsFeedTheDeviceInHalfSecondStepsAndTheEndComesAfterTheLastSample)
{
    struct Case
    {
        const char *name;
        QList<int> blocks;            // fed at once, before the first drain
        QList<qsizetype> appends;     // what enters the device, drain by drain
        qsizetype heard;              // bytes played in all
        bool endReported;
    };
    const QList<Case> cases {
        { "a backlog", { 60'000 }, { 24'000, 24'000, 12'000 }, 60'000, true },
        { "odd blocks", { 3, 3, 2 }, { 8 }, 8, true },
        { "an odd total", { 3, 4 }, { 6 }, 6, true },
        { "just over a step", { 24'001, 1 }, { 24'000, 2 }, 24'002, true },
        { "half a sample", { 1 }, {}, 0, false },
        { "nothing", {}, {}, 0, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One player and one log serve all the cases, so the counts of the case before must go or
        // they would add up.
        log = {};
        ended = 0;
        ASSERT_TRUE(started(QString::fromLatin1(c.name)));
        const qint64 fedAtMs = clock.nowMs();
        QByteArray sent;
        for (int size : c.blocks) {
            QByteArray block(size, '\0');
            // sent still has its old size here, so the byte values run on across blocks and a lost
            // or swapped byte shows up.
            for (int i = 0; i < size; ++i)
                block[i] = char(sent.size() + i);
            sent += block;
            player->feedDelta(block);
        }
        player->finish();
        // At 48,000 bytes a second, 60,000 bytes last 1,250 ms and the first check falls at 625
        // ms. The division rounds down: 8 bytes give 0, so the clock stands still and the check
        // comes before the first drain.
        const qint64 durationMs = c.heard / ClockPcmSink::bytesPerMs;
        advance(durationMs / 2);
        EXPECT_EQ(ended, 0) << "the sound is still playing";
        advance(durationMs + 200);
        EXPECT_EQ(log.appends, c.appends);
        EXPECT_EQ(log.heard, sent.left(c.heard)) << "every whole sample, in order, and only those";
        EXPECT_EQ(ended, c.endReported ? 1 : 0);
        EXPECT_EQ(log.ends, c.endReported ? 1 : 0) << "the device reports one end";
        if (c.endReported) {
            EXPECT_GE(endedAtMs - fedAtMs, durationMs) << "not before the last sample was heard";
            ASSERT_TRUE(log.firstHeardMs.has_value());
            EXPECT_LE(*log.firstHeardMs - fedAtMs, PcmStreamPlayer::drainIntervalMs) << "the first sample goes out at the first drain";
            EXPECT_FALSE(player->isActive());
        } else {
            EXPECT_EQ(log.plays, 0) << "a session without a whole sample never plays";
            // The session is over although no end was reported, so even whole samples fed now must
            // not reach the device.
            player->feedDelta(QByteArray(100, '\x01'));
            advance(100);
            EXPECT_TRUE(log.appends.isEmpty()) << "and takes nothing more";
        }
    }
}

TEST_F(PcmSinkPlaybackTest, AudioFedWhilePlayingKeepsTheVoiceGoingUntilTheEnd)
{
    ASSERT_TRUE(started(QStringLiteral("s1")));
    QByteArray sent;
    for (int i = 0; i < 10; ++i) {
        const QByteArray block(4801, char('a' + i)); // 50 ms and a half sample
        sent += block;
        // An odd block leaves one byte over, which the next block must complete. Running dry must
        // not count as the end, because finish has not been called.
        player->feedDelta(block);
        advance(100); // the device runs dry between blocks
    }
    player->finish();
    advance(500);
    EXPECT_EQ(ended, 1);
    // Ten blocks of 4,801 bytes make 48,010, an even number, so nothing is cut here; an odd total
    // would lose its last byte.
    sent.chop(sent.size() % 2);
    EXPECT_EQ(log.heard, sent);
    EXPECT_EQ(log.plays, 1);
}

TEST_F(PcmSinkPlaybackTest, ADeviceThatRefusesToStartIsAskedAgainOnATimer)
{
    log.failPlays = 2;
    ASSERT_TRUE(started(QStringLiteral("s1")));
    player->feedDelta(QByteArray(4800, '\x07')); // the whole reply: no later feed would retry
    player->finish();
    advance(PcmStreamPlayer::drainIntervalMs);
    EXPECT_EQ(log.refusedPlays, 1);
    // The first retry is refused as well and the second succeeds, which fits within three retry
    // periods.
    advance(3 * PcmStreamPlayer::playRetryMs);
    EXPECT_EQ(log.plays, 1);
    advance(300);
    EXPECT_EQ(log.heard.size(), 4800);
    EXPECT_EQ(ended, 1);
}

TEST_F(PcmSinkPlaybackTest, ADeviceThatNeverStartsEndsTheSessionWithAnError)
{
    log.failPlays = 1000;
    QSignalSpy failed(player.get(), &PcmStreamPlayer::playbackFailed);
    ASSERT_TRUE(started(QStringLiteral("s1")));
    player->feedDelta(QByteArray(4800, '\x07'));
    player->finish();
    advance(PcmStreamPlayer::maxPlayAttempts * PcmStreamPlayer::playRetryMs + 100);
    EXPECT_EQ(log.refusedPlays, PcmStreamPlayer::maxPlayAttempts) << "then it stops asking";
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("s1"));
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("device busy"));
    EXPECT_FALSE(player->isActive());
    EXPECT_EQ(ended, 0) << "nothing was heard, so no end of playback";
    advance(2000);
    EXPECT_EQ(log.refusedPlays, PcmStreamPlayer::maxPlayAttempts);

    // The same player must recover: a failed session may leave nothing behind that blocks a new
    // start.
    log.failPlays = 0;
    ASSERT_TRUE(started(QStringLiteral("s2")));
    player->feedDelta(QByteArray(480, '\x01'));
    player->finish();
    advance(100);
    EXPECT_EQ(ended, 1) << "the next session plays as usual";
}

TEST(PcmAudioConfig, MissingOrUnreadableKeysTakeTheDefaults)
{
    struct Case
    {
        QVariantMap map;
        PcmAudioConfig expected;
    };
    // Fractions are cut towards zero, so 16'000.9 gives 16,000 and -1.5 gives -1; a negative rate
    // is passed on, not replaced. Text that looks like a number counts as unreadable and takes the
    // default, as does a QVariant without a value.
    const QList<Case> cases {
        { {}, { 24'000, 1, 16 } },
        { { { "sampleRate", 16'000.9 } }, { 16'000, 1, 16 } },
        { { { "channel", 2 }, { "bitsPerSample", 8 } }, { 24'000, 2, 8 } },
        { { { "sampleRate", QStringLiteral("48000") }, { "channel", QVariant() } }, { 24'000, 1, 16 } },
        { { { "sampleRate", -1.5 } }, { -1, 1, 16 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PcmAudioConfig::fromMap(c.map), c.expected) << QVariant(c.map).toString().toStdString();
}

TEST(PcmWav, TheHeaderDescribesTwentyFourKilohertzMonoSixteenBit)
{
    for (const qsizetype length : { qsizetype(0), qsizetype(1), qsizetype(48'000) }) {
        const QByteArray pcm(length, '\x5a');
        const QByteArray wav = pcm16LeToWav(pcm);
        // Stops at a wrong size, because the reads below need the 44 header bytes. An odd length
        // gets no padding: 1 byte of sound gives 45.
        ASSERT_EQ(wav.size(), 44 + length);
        const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
        const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
        EXPECT_EQ(wav.left(4), "RIFF");
        // The RIFF size leaves out the first 8 bytes of the result: 44 + length - 8.
        EXPECT_EQ(u32(4), quint32(length + 36));
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(16), 16u);
        EXPECT_EQ(u16(20), 1u);
        EXPECT_EQ(u16(22), 1u);
        EXPECT_EQ(u32(24), 24'000u);
        EXPECT_EQ(u32(28), 48'000u);
        EXPECT_EQ(u16(32), 2u);
        EXPECT_EQ(u16(34), 16u);
        EXPECT_EQ(wav.mid(36, 4), "data");
        EXPECT_EQ(u32(40), quint32(length));
        EXPECT_EQ(wav.mid(44), pcm);
    }
}

} // namespace
} // namespace vexo
