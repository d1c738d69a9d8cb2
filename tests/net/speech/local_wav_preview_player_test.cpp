/*
 * Checks how clip bytes become a file in a temporary folder, are handed to a fake audio player,
 * and end in a result and a pair of state flags. The fixture's `play()` moves the event loop and a
 * manual clock together, because a start waits on simulated time before it reports success.
 * `shared` is the tests' handle on the fake player: they set its outcomes, read its recorded calls
 * and fire its completion event through it. `flags` keeps the state seen at each `changed` signal,
 * so that brief states can be checked too.
 */
#include "mock/manual_clock.h"
#include "services/speech/local_wav_preview_player.h"
#include "services/speech/pcm_audio_format.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/support/fake_audio_player.h"
#include "tests/support/gateway_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::CoroCapture;
using test::FakeAudioPlayer;

class LocalWavPreviewPlayerTest : public ::testing::Test
{
protected:
    LocalWavPreviewPlayerTest()
    {
        preview = std::make_unique<LocalWavPreviewPlayer>(std::make_unique<FakeAudioPlayer>(shared), clock, folder.path());
        // Each signal adds two characters, preparing then playing: "P-" while a clip starts, "-L"
        // while it plays, "--" when idle.
        QObject::connect(preview.get(), &LocalWavPreviewPlayer::changed, [this] {
            flags.append(QStringLiteral("%1%2").arg(preview->isPreparing() ? "P" : "-", preview->isPlaying() ? "L" : "-"));
        });
    }
    // Runs playBytes while simulated time moves; `during` runs once the clip has been told to play.
    LocalWavPreviewPlayer::Result play(const QByteArray &bytes, const QString &key, const std::function<void()> &during = {})
    {
        CoroCapture<LocalWavPreviewPlayer::Result> task(preview->playBytes(bytes, key));
        bool ran = false;
        // At most 100 rounds of 10 ms, so a start may take up to one simulated second. Pending
        // events run before the clock moves, which lets the coroutine set its next timer first.
        for (int i = 0; i < 100 && !task.done(); ++i) {
            QCoreApplication::processEvents();
            // `calls` is a list, so `endsWith` compares its last entry. `during` therefore runs
            // after the player was told to play and before the clock advances, inside the start's
            // waiting time.
            if (!ran && during && shared->calls.endsWith(QStringLiteral("play"))) {
                ran = true;
                during();
            }
            clock.advanceBy(10);
        }
        EXPECT_TRUE(task.done());
        return task.done() ? task.value() : LocalWavPreviewPlayer::Result {};
    }
    [[nodiscard]] QStringList clipFiles() const { return QDir(folder.path()).entryList(QDir::Files); }

    QTemporaryDir folder;
    ManualClock clock;
    std::shared_ptr<FakeAudioPlayer::Shared> shared = std::make_shared<FakeAudioPlayer::Shared>();
    // Declared after the folder and the clock, so it is destroyed before them and can still use
    // both while it goes.
    std::unique_ptr<LocalWavPreviewPlayer> preview;
    QStringList flags;
};

TEST_F(LocalWavPreviewPlayerTest, AClipPlaysFromAPrivateFileThatTheNextClipReplaces)
{
    const QByteArray wav = pcm16LeToWav(QByteArray(4800, '\x11'));
    const LocalWavPreviewPlayer::Result first = play(wav, QStringLiteral("voice-1"));
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(flags, QStringList({ QStringLiteral("P-"), QStringLiteral("-L") }));
    const QString path = preview->currentFilePath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), wav);
    // The mask leaves out the owner's bits; what must be empty is read and write access for group
    // and others.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions {})
        << "the clip is the user's own: no one else may read it";
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("vexo_timbre_voice-1_")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".wav")));
    EXPECT_TRUE(shared->calls.contains(QStringLiteral("load ") + QUrl::fromLocalFile(path).toString()));
    EXPECT_EQ(shared->mimeTypes, QStringList{QStringLiteral("audio/wav")}) << "the player is told what the clip is";

    ASSERT_TRUE(play(wav, QStringLiteral("voice-2")).ok);
    EXPECT_FALSE(QFile::exists(path)) << "the previous clip's file is gone";
    EXPECT_EQ(clipFiles().size(), 1);

    // The temporary folder still exists at this point, so an empty listing means the player
    // removed its file, not that the folder's own clean-up did.
    preview.reset();
    EXPECT_TRUE(clipFiles().isEmpty()) << "no clip outlives the player";
}

TEST_F(LocalWavPreviewPlayerTest, WhatIsNotAClipOrNotAWavIsTreatedAsSuch)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString key;
        bool ok;
        QString error;
        const char *suffix;
        const char *mimeType; // what the player is told the file is
    };
    // The sizes sit on both sides of the limit: 999 bytes are refused and 1000 accepted. Bytes
    // that are not a WAV still play, but under a neutral suffix and type. The third key would
    // climb out of the folder if it went into the file name unchanged.
    const QList<Case> cases {
        { "too small", QByteArray(999, 'R'), QStringLiteral("k"), false, QStringLiteral("audio too small (999)"), nullptr, nullptr },
        { "not a WAV", QByteArray(1000, 'x'), QStringLiteral("k"), true, {}, ".bin", "application/octet-stream" },
        { "a key that is a path", pcm16LeToWav(QByteArray(2000, '\0')), QStringLiteral("../../etc/x y"), true, {}, ".wav", "audio/wav" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so types recorded by an earlier clip have to go first.
        shared->mimeTypes.clear();
        const LocalWavPreviewPlayer::Result result = play(c.bytes, c.key);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.error, c.error);
        // For the refused clip the list must stay empty, which shows that the player was not given
        // it at all.
        EXPECT_EQ(shared->mimeTypes, c.mimeType ? QStringList{QString::fromLatin1(c.mimeType)} : QStringList{});
        if (c.suffix) {
            EXPECT_TRUE(preview->currentFilePath().endsWith(QLatin1String(c.suffix)));
            EXPECT_EQ(QFileInfo(preview->currentFilePath()).absolutePath(), QFileInfo(folder.path()).absoluteFilePath())
                << "the clip stays in its folder";
        }
    }
}

TEST_F(LocalWavPreviewPlayerTest, AClipThatEndsAtOnceFailsAndACompletionWhileStartingIsHeldBack)
{
    const QByteArray wav = pcm16LeToWav(QByteArray(2000, '\0'));
    // The player reports the end inside the start's first moments: the start says so.
    const LocalWavPreviewPlayer::Result early = play(wav, QStringLiteral("a"), [this] { shared->events.completed(); });
    EXPECT_FALSE(early.ok);
    // 2000 bytes of samples plus the 44-byte WAV header make 2044.
    EXPECT_EQ(early.error, QStringLiteral("player completed immediately (2044 bytes)"));
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->isPreparing());
    // There is no "-L", since playback was not announced before the start had settled, and just
    // one "--", since the completion did not clear the flags by itself.
    EXPECT_EQ(flags, QStringList({ QStringLiteral("P-"), QStringLiteral("--") })) << "the flags were not cleared mid-start";

    // A clip that plays and then ends clears the flags.
    flags.clear();
    ASSERT_TRUE(play(wav, QStringLiteral("b")).ok);
    // With the start finished, a completion takes effect directly: the flags are checked without
    // running the event loop or the clock.
    shared->events.completed();
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(flags, QStringList({ QStringLiteral("P-"), QStringLiteral("-L"), QStringLiteral("--") }));
}

TEST_F(LocalWavPreviewPlayerTest, FailuresToPlayAndStopLeaveNoFlagSet)
{
    const QByteArray wav = pcm16LeToWav(QByteArray(2000, '\0'));
    // The first failure is a refused play. `playOk` is restored before the second attempt, so that
    // one fails on the default, unsuccessful load result instead.
    shared->playOk = false;
    EXPECT_FALSE(play(wav, QStringLiteral("a")).ok);
    EXPECT_FALSE(preview->isPreparing());
    shared->playOk = true;
    shared->nextLoad = MeetingAudioPlayerBackend::LoadResult {};
    EXPECT_FALSE(play(wav, QStringLiteral("a")).ok);
    EXPECT_FALSE(preview->isPreparing());

    shared->nextLoad = MeetingAudioPlayerBackend::LoadResult { true, 42 };
    ASSERT_TRUE(play(wav, QStringLiteral("a")).ok);
    // Wraps the void `stop()` in a task with a value for `CoroCapture`. The player is a reference
    // parameter, not a capture, because the lambda object is gone once this statement ends.
    CoroCapture<bool> stopping([](LocalWavPreviewPlayer &p) -> QCoro::Task<bool> {
        co_await p.stop();
        co_return true;
    }(*preview));
    // Stopping may also wait on events or simulated time, so both are moved here, for up to 100
    // ms.
    for (int i = 0; i < 10 && !stopping.done(); ++i) {
        QCoreApplication::processEvents();
        clock.advanceBy(10);
    }
    ASSERT_TRUE(stopping.done());
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(shared->calls.last(), QStringLiteral("stop")) << "a stop, not a pause the next play would resume";
}

} // namespace
} // namespace vexo
