#include "services/meeting/offline_audio_backfill_store.h"
#include "services/recording/meeting_record_gap_keeper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace vexo {
namespace {

const QString kMeeting = QStringLiteral("meeting-7");

qint64 at(int frame)
{
    return frame * kMeetingFrameMs;
}

QByteArray pcm(int frame)
{
    return QByteArray(int(kMeetingFrameBytes), char('a' + frame));
}

MeetingReturnedAudio run(int from, int to)
{
    MeetingReturnedAudio audio{kMeeting, {}};
    for (int i = from; i < to; ++i)
        audio.frames.append(MeetingAudioFrame{at(i), pcm(i)});
    return audio;
}

QByteArray pcmOf(int from, int to)
{
    QByteArray bytes;
    for (int i = from; i < to; ++i)
        bytes += pcm(i);
    return bytes;
}

struct Stored
{
    qint64 startMs;
    qint64 endMs;
    QByteArray pcm;
    friend bool operator==(const Stored &, const Stored &) = default;
};

void PrintTo(const Stored &s, std::ostream *os)
{
    *os << "[" << s.startMs << ", " << s.endMs << ") " << s.pcm.size() << " bytes";
}

class GapKeeperFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        keeper.setMeetingId(kMeeting);
    }

    // What the disk holds for the meeting, in timeline order, as a later start would send it.
    std::vector<Stored> stored() const
    {
        std::vector<Stored> out;
        const auto cache = store.load(kMeeting);
        if (!cache)
            return out;
        for (const OfflineAudioSegmentMeta &s : cache->segments) {
            QFile file(s.localPcmPath);
            out.push_back({s.startTime, s.endTime, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        }
        std::sort(out.begin(), out.end(), [](const Stored &a, const Stored &b) { return a.startMs < b.startMs; });
        return out;
    }

    QTemporaryDir dir;
    OfflineAudioBackfillStore store{dir.path()};
    MeetingRecordGapKeeper keeper{store};
};

TEST_F(GapKeeperFixture, FramesAtRiskAreOnDiskAtOnceAndStoredOnceWhenHandedBack)
{
    keeper.atRisk(run(25, 28));
    // A window that dies now still has them on disk.
    EXPECT_EQ(stored(), (std::vector<Stored>{{at(25), at(28), pcmOf(25, 28)}}));
    EXPECT_EQ(keeper.unstored(), 0);
    // Each frame is kept once even when reported at risk again.
    keeper.atRisk(run(26, 29));
    EXPECT_EQ(stored(), (std::vector<Stored>{{at(25), at(28), pcmOf(25, 28)}, {at(28), at(29), pcmOf(28, 29)}}));

    // The resume finds the server holds none: handed back, already stored.
    keeper.returned(run(25, 29));
    EXPECT_EQ(stored(), (std::vector<Stored>{{at(25), at(28), pcmOf(25, 28)}, {at(28), at(29), pcmOf(28, 29)}}));
}

struct HeldCase
{
    const char *name;
    int heldFrom;
    int heldTo;
    std::vector<std::pair<int, int>> left; // frame ranges still stored
};

void PrintTo(const HeldCase &c, std::ostream *os)
{
    *os << c.name;
}

class GapKeeperHeld : public GapKeeperFixture, public ::testing::WithParamInterface<HeldCase>
{
};

TEST_P(GapKeeperHeld, WhatTheServerHoldsLeavesTheStoreTheRestStaysOnce)
{
    const HeldCase c = GetParam();
    keeper.atRisk(run(10, 16));
    keeper.heldByServer(MeetingAudioSpan{kMeeting, at(c.heldFrom), at(c.heldTo)});
    // The resume hands back the frames the server lacks.
    MeetingReturnedAudio missing{kMeeting, {}};
    for (const auto &[from, to] : c.left)
        missing.frames.append(run(from, to).frames);
    if (!missing.frames.isEmpty())
        keeper.returned(missing);

    std::vector<Stored> expected;
    for (const auto &[from, to] : c.left)
        expected.push_back({at(from), at(to), pcmOf(from, to)});
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(keeper.unstored(), 0);
}

INSTANTIATE_TEST_SUITE_P(Spans, GapKeeperHeld,
                         ::testing::Values(HeldCase{"front", 10, 13, {{13, 16}}}, HeldCase{"all", 10, 16, {}},
                                           HeldCase{"middle", 11, 13, {{10, 11}, {13, 16}}},
                                           HeldCase{"tail", 14, 16, {{10, 14}}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GapKeeperFixture, AudioTheServerHoldsTakesOutOnlyFramesStoredAtRisk)
{
    // A gap of frames the stream never took, then frames at risk right after it.
    for (int i = 4; i < 8; ++i)
        keeper.afterOffer(at(i), pcm(i), MeetingAudioOffer::unsent);
    keeper.closeGap();
    keeper.atRisk(run(8, 10));
    // A span reaching over the gap: the gap's frames never went live and stay.
    keeper.heldByServer(MeetingAudioSpan{kMeeting, at(0), at(10)});
    EXPECT_EQ(stored(), (std::vector<Stored>{{at(4), at(8), pcmOf(4, 8)}}));
}

} // namespace
} // namespace vexo
