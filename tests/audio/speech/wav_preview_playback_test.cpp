// A voice preview clip played through the app's media player on the private sound server: once it
// has played out (or was stopped), the process holds no playback stream on the server, so the sink
// can suspend.

#include "common/clock.h"
#include "media_player/media_player_audio_backend.h"
#include "services/speech/local_wav_preview_player.h"
#include "services/speech/pcm_audio_format.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/support/gateway_fixture.h"

#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vexo {
namespace {

// A 660 Hz tone of the given length at the speech rate, as a WAV clip.
QByteArray previewClip(int milliseconds)
{
    QByteArray pcm;
    const int samples = 24000 * milliseconds / 1000;
    for (int i = 0; i < samples; ++i) {
        const auto sample = qint16(std::lround(9000 * std::sin(2 * std::numbers::pi * 660.0 * i / 24000.0)));
        pcm.append(char(sample & 0xff));
        pcm.append(char((sample >> 8) & 0xff));
    }
    return pcm16LeToWav(pcm);
}

class WavPreviewPlaybackFixture : public ::testing::Test
{
protected:
    LocalWavPreviewPlayer::Result play(const QByteArray &clip, const QString &key)
    {
        return QCoro::waitFor(preview.playBytes(clip, key));
    }

    QTemporaryDir folder;
    SystemClock clock;
    LocalWavPreviewPlayer preview{std::make_unique<MediaPlayerAudioBackend>(), clock, folder.path()};
};

TEST_F(WavPreviewPlaybackFixture, AClipThatPlayedOutLeavesNoStreamOnTheServer)
{
    const QByteArray clip = previewClip(800);
    for (const QString &key : {QStringLiteral("first"), QStringLiteral("again")}) {
        SCOPED_TRACE(key.toStdString());
        const LocalWavPreviewPlayer::Result started = play(clip, key);
        ASSERT_TRUE(started.ok) << started.error.toStdString();
        EXPECT_TRUE(test::waitUntil([] { return test::ownPlaybackStreams().contains(QStringLiteral("playing")); }, 5000))
            << "the clip plays through a stream of its own";
        ASSERT_TRUE(test::waitUntil([&] { return !preview.isPlaying(); }, 10000)) << "the clip's end was reported";
        EXPECT_TRUE(test::waitUntil([] { return test::ownPlaybackStreams().isEmpty(); }, 3000))
            << "left open after the end: " << test::ownPlaybackStreams().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(WavPreviewPlaybackFixture, AClipStoppedMidwayLeavesNoPlayingStream)
{
    const LocalWavPreviewPlayer::Result started = play(previewClip(4000), QStringLiteral("long"));
    ASSERT_TRUE(started.ok) << started.error.toStdString();
    ASSERT_TRUE(test::waitUntil([] { return test::ownPlaybackStreams().contains(QStringLiteral("playing")); }, 5000));
    QCoro::waitFor(preview.stop());
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_TRUE(test::waitUntil([] { return !test::ownPlaybackStreams().contains(QStringLiteral("playing")); }, 3000))
        << "still playing after the stop: " << test::ownPlaybackStreams().join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace vexo
