// The remote audio the RTC engine's output pulls: what arrived, in order, then silence; a backlog
// past its bound loses its oldest audio, whole samples only.

#include "platform/rtc/remote_audio_playout.h"

#include <gtest/gtest.h>

namespace vexo::rtc {
namespace {

QByteArray readOnce(RemoteAudioPlayout &playout, qint64 max)
{
    // Prefilled with a non-zero byte, so any byte that read() counts but leaves unwritten fails
    // the comparison instead of passing as silence.
    QByteArray out(max, '\x7f');
    // Cut to the count read() returned, so callers check the length as well as the bytes.
    out.resize(playout.read(out.data(), max));
    return out;
}

TEST(RemoteAudioPlayout, ABurstIsReadInOrderThenSilenceKeepsTheOutputFed)
{
    RemoteAudioPlayout playout(64);
    ASSERT_TRUE(playout.isReadable());
    EXPECT_EQ(readOnce(playout, 8), QByteArray(8, '\0')) << "nothing yet: silence, never an empty read";
    playout.push(QByteArray("abcdef"));
    playout.push(QByteArray("gh"));
    EXPECT_GE(playout.bytesAvailable(), 8);
    EXPECT_EQ(readOnce(playout, 4), QByteArray("abcd"));
    // The read crosses the two pushes: "ef" is left of the first, "gh" is the second, and zeros
    // fill the other 4 of the 8 bytes asked for.
    EXPECT_EQ(readOnce(playout, 8), QByteArray("efgh") + QByteArray(4, '\0')) << "the burst's end, then silence";
    EXPECT_EQ(playout.queuedBytes(), 0);
    EXPECT_EQ(readOnce(playout, 7), QByteArray(6, '\0')) << "whole samples only";
}

TEST(RemoteAudioPlayout, ABacklogPastItsBoundLosesItsOldestAudio)
{
    const struct
    {
        const char *what;
        QList<QByteArray> pushes;
        // With the bound of 8 used below, the last case reaches 10 bytes twice: "ddee" pushes out
        // "aa", then "ff" pushes out "bb".
        QByteArray kept;
    } cases[] = {
        {"within the bound", {"aabb", "cc"}, "aabbcc"},
        {"at the bound", {"aabbccdd"}, "aabbccdd"},
        {"one push past it", {"aabbccddee"}, "bbccddee"},
        {"later pushes past it", {"aabbcc", "ddee", "ff"}, "ccddeeff"},
    };
    for (const auto &c : cases) {
        RemoteAudioPlayout playout(8);
        ASSERT_TRUE(playout.isReadable());
        for (const QByteArray &pcm : c.pushes)
            playout.push(pcm);
        EXPECT_EQ(playout.queuedBytes(), c.kept.size()) << c.what;
        // Asks for exactly the kept size, so no silence pads the result.
        EXPECT_EQ(readOnce(playout, c.kept.size()), c.kept) << c.what;
    }
}

TEST(RemoteAudioPlayout, ClearingDropsWhatWaitedAndLaterAudioStillPlays)
{
    RemoteAudioPlayout playout(64);
    ASSERT_TRUE(playout.isReadable());
    playout.push(QByteArray("aabbcc"));
    EXPECT_EQ(readOnce(playout, 2), QByteArray("aa"));
    // "bbcc" is still queued here; the next read would return it if clear() left anything behind.
    playout.clear();
    EXPECT_EQ(readOnce(playout, 4), QByteArray(4, '\0'));
    playout.push(QByteArray("dd"));
    EXPECT_EQ(readOnce(playout, 4), QByteArray("dd") + QByteArray(2, '\0'));
}

} // namespace
} // namespace vexo::rtc
