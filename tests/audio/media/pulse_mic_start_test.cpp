// The sound server's microphone recorder and the microphone start on it: a started stream keeps
// what it captured before anyone listened, a strict pick of a live source passes its audio check
// however the server's first packets fall, and a silent pick names the default that stands in.

#include "pulse_test_support.h"
#include "platform/audio/audio_system.h"
#include "services/media/desktop_mic_capture.h"
#include "services/media/pulse_microphone_recorder.h"
#include "tests/support/capture_fakes.h"
#include "tests/support/gateway_fixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::PulseModuleScope;
using test::waitForOutcome;
using test::waitUntil;

const QString kMicStartDefaultSource = QStringLiteral("vexo_sine"); // the fixture's default, 440 Hz

QStringList micStartSineSource(const QString &name)
{
    return {QStringLiteral("module-sine-source"), QStringLiteral("source_name=") + name,
            QStringLiteral("source_properties=device.description=") + name, QStringLiteral("rate=16000"),
            QStringLiteral("frequency=1000")};
}

// A source that only ever gives silence.
QStringList micStartSilentSource(const QString &name)
{
    return {QStringLiteral("module-null-source"), QStringLiteral("source_name=") + name,
            QStringLiteral("description=") + name};
}

class PulseMicStart : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const auto &recorder : recorders)
            waitForOutcome(recorder->dispose(), 5000);
    }
    std::shared_ptr<MicrophoneRecorder> newRecorder()
    {
        recorders.push_back(pulseMicrophoneRecorderFactory(system)());
        return recorders.back();
    }
    MicStreamStartResult startStrict(const AudioInputDevice &pick, QByteArray *heard = nullptr)
    {
        MicStreamCallbacks callbacks{[heard](const QByteArray &chunk) {
                                         if (heard)
                                             heard->append(chunk);
                                     },
                                     {}};
        auto result = waitForOutcome(tryStartMicrophoneStream(clock, pick, true, callbacks, newRecorder()), 15000);
        EXPECT_TRUE(result && result->ok());
        return result && result->ok() ? result->value() : MicStreamStartResult{};
    }

    std::shared_ptr<audio::AudioSystem> system = audio::createPulseAudioSystem(QStringLiteral("vexo-tests"));
    SystemClock clock;
    test::DefaultSourceRestore defaultSource;
    std::vector<std::shared_ptr<MicrophoneRecorder>> recorders;
};

TEST_F(PulseMicStart, AudioCapturedBeforeTheFirstListenerReachesIt)
{
    ASSERT_EQ(test::defaultSource(), kMicStartDefaultSource);
    auto recorder = newRecorder();
    auto started = waitForOutcome(recorder->startStream(MicStreamSettings{}), 10000);
    ASSERT_TRUE(started && started->ok());
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    // The caller does other work before it listens; the server hands over packets meanwhile.
    waitUntil([] { return false; }, 400);
    QByteArray heard;
    auto subscription = started->value().listen({[&heard](const QByteArray &chunk) { heard.append(chunk); }, {}, {}});
    const qint64 unheardMs = sinceOpen.elapsed();
    waitUntil([] { return false; }, 60);
    // All of it, from the open on (16 kHz mono 16-bit: 32 bytes a millisecond), the last packets
    // allowed to be still on their way.
    EXPECT_GE(heard.size(), (unheardMs - 100) * 32);
    EXPECT_NEAR(test::zeroCrossingFrequency(test::samplesOf(heard)), 440.0, 25.0);
    ASSERT_TRUE(recorder->streamDevice());
    EXPECT_EQ(recorder->streamDevice()->id, kMicStartDefaultSource);
}

TEST_F(PulseMicStart, StrictPickOfALiveSourcePassesItsAudioCheck)
{
    const QString name = QStringLiteral("vexo_probe_live");
    PulseModuleScope live(micStartSineSource(name));
    ASSERT_TRUE(live.loaded());
    const AudioInputDevice pick{name, name};
    // Whether the first packets come before or after the caller listens is up to the server: a
    // handful of picks meet both.
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        QByteArray heard;
        const MicStreamStartResult result = startStrict(pick, &heard);
        ASSERT_TRUE(result.subscription);
        EXPECT_FALSE(result.systemDefault);
        EXPECT_EQ(result.fallback, MicStartFallback::none);
        EXPECT_GT(result.probePeak, kMicProbeSilencePeak);
        ASSERT_TRUE(result.device);
        EXPECT_EQ(result.device->id, name);
        EXPECT_TRUE(waitUntil([&heard] { return heard.size() >= 3200; }, 5000));
        EXPECT_NEAR(test::zeroCrossingFrequency(test::samplesOf(heard)), 1000.0, 40.0);
        waitForOutcome(recorders.back()->stop(), 5000);
    }
}

TEST_F(PulseMicStart, SilentStrictPickNamesTheDefaultThatStandsIn)
{
    ASSERT_EQ(test::defaultSource(), kMicStartDefaultSource);
    const QString name = QStringLiteral("vexo_probe_silent");
    PulseModuleScope silent(micStartSilentSource(name));
    ASSERT_TRUE(silent.loaded());
    QByteArray heard;
    const MicStreamStartResult result = startStrict(AudioInputDevice{name, name}, &heard);
    ASSERT_TRUE(result.subscription);
    EXPECT_TRUE(result.systemDefault);
    EXPECT_EQ(result.fallback, MicStartFallback::osDefault);
    ASSERT_TRUE(result.device);
    EXPECT_EQ(result.device->id, kMicStartDefaultSource);
    // What streams is the default's tone.
    heard.clear();
    EXPECT_TRUE(waitUntil([&heard] { return heard.size() >= 6400; }, 5000));
    EXPECT_NEAR(test::zeroCrossingFrequency(test::samplesOf(heard)), 440.0, 25.0);
}

} // namespace
} // namespace vexo
