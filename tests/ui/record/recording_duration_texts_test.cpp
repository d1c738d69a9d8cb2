// Every place that shows a recording's length cuts it to whole seconds: a meeting of 3 min 51.9 s
// reads 03:51 in the recording window, the list, the audio card and the detail header, never 03:52
// or 04:00, whichever way its length reaches the client.

#include "models/meeting_detail.h"
#include "models/meeting_list_item.h"
#include "providers/provider.h"
#include "services/meeting/meeting_detail_rules.h"
#include "services/meeting/recording_list_merge.h"
#include "services/meeting/recording_list_time.h"
#include "tests/ui/record/record_dialog_support.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_text.h"
#include "widgets/meeting_detail/meeting_detail_audio_card.h"
#include "widgets/meeting_detail/meeting_detail_header.h"
#include "widgets/record/meeting_record_desktop_top_bar.h"

#include <QCborMap>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vexo {
namespace {

struct DurationCase
{
    const char *name;
    double seconds;        // the recording's length as the service counts it
    const char *list;      // recordings list row
    const char *clock;     // audio card, detail timeline
    const char *elapsed;   // recording window's top bar
    const char *header;    // detail header (zh_CN catalogue)
};

const DurationCase kCases[] = {
    {"three_fifty_one_and_most_of_a_second", 231.9, "03:51", "03:51", "00:03:51", "3分钟51秒"},
    {"just_under_four_minutes", 239.6, "03:59", "03:59", "00:03:59", "3分钟59秒"},
    {"just_under_a_minute", 59.99, "00:59", "00:59", "00:00:59", "59秒"},
    {"half_a_second_short_of_an_hour", 3599.5, "59:59", "59:59", "00:59:59", "59分钟59秒"},
    {"just_under_a_hundred_minutes", 5999.9, "99:59", "01:39:59", "01:39:59", "1小时39分钟"},
    {"under_one_second", 0.4, "00:00", "00:00", "00:00:00", "0秒"},
    {"whole_minutes", 240.0, "04:00", "04:00", "00:04:00", "4分钟"},
};

void PrintTo(const DurationCase &c, std::ostream *os)
{
    *os << c.name << " (" << c.seconds << " s)";
}

class RecordingDurationTexts : public ::testing::TestWithParam<DurationCase>
{
protected:
    // The service's milliseconds, fractional where the seconds had more digits than three.
    static double milliseconds(const DurationCase &c) { return c.seconds * 1000.0 + 0.6; }
    static qint64 wholeMilliseconds(const DurationCase &c) { return qint64(milliseconds(c)); }
};

TEST_P(RecordingDurationTexts, EachFormatterCutsToWholeSeconds)
{
    const DurationCase c = GetParam();
    const qint64 ms = wholeMilliseconds(c);
    EXPECT_EQ(formatRecordingListDurationMs(ms).toStdString(), std::string(c.list));
    EXPECT_EQ(formatMeetingPlaybackDuration(std::chrono::milliseconds(ms)).toStdString(), std::string(c.clock));
    EXPECT_EQ(meetingRecordElapsedText(ms).toStdString(), std::string(c.elapsed));
    EXPECT_EQ(formatArchiveDuration(S{}, ms).toStdString(), std::string(c.header));
}

TEST_P(RecordingDurationTexts, TheLengthAsTheServiceSendsItReadsTheSame)
{
    const DurationCase c = GetParam();
    // The list answer and the detail carry milliseconds, a push carries seconds; both may be fractional.
    const QCborMap wire{{QStringLiteral("meetingId"), QStringLiteral("m-1")}, {QStringLiteral("totalDuration"), milliseconds(c)}};
    EXPECT_EQ(formatRecordingListDurationMs(MeetingListItem::fromJson(wire).totalDuration).toStdString(), std::string(c.list));
    EXPECT_EQ(formatArchiveDuration(S{}, MeetingDetail::fromJson(wire).totalDuration).toStdString(), std::string(c.header));

    const QJsonObject push{{QStringLiteral("meetingId"), QStringLiteral("m-1")}, {QStringLiteral("durationSec"), c.seconds}};
    EXPECT_EQ(formatRecordingListDurationMs(meetingListItemFromSilentParams(push).totalDuration).toStdString(), std::string(c.list));
}

TEST_P(RecordingDurationTexts, TheAudioCardAndTheDetailHeaderShowIt)
{
    const DurationCase c = GetParam();
    test::RecordDialogWindow ui;
    const QCborMap wire{{QStringLiteral("meetingId"), QStringLiteral("m-1")}, {QStringLiteral("totalDuration"), milliseconds(c)}};
    const MeetingDetail detail = MeetingDetail::fromJson(wire);

    // Before the player knows the length the card shows the detail's; after, the player's.
    MeetingDetailAudioCard::Inputs cardInputs;
    cardInputs.fallbackDuration = std::chrono::milliseconds(detail.totalDuration);
    cardInputs.hasAudio = true;
    auto *card = new MeetingDetailAudioCard(cardInputs, MeetingAudioState{MeetingAudioPhase::paused, 0, 0, std::nullopt}, ui.window.get());
    auto *total = card->findChild<VexoText *>(QStringLiteral("meeting-audio-duration"));
    ASSERT_NE(total, nullptr);
    card->setAudioState({MeetingAudioPhase::paused, 0, 0, std::nullopt});
    EXPECT_EQ(total->text().toStdString(), std::string(c.clock));
    card->setAudioState({MeetingAudioPhase::playing, wholeMilliseconds(c), wholeMilliseconds(c), std::nullopt});
    EXPECT_EQ(total->text().toStdString(), std::string(c.clock));
    auto *position = card->findChild<VexoText *>(QStringLiteral("meeting-audio-position"));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->text().toStdString(), std::string(c.clock)) << "played to its end";

    auto *header = new MeetingDetailHeader({.detail = detail}, std::make_shared<StateHolder<QString>>(QString()), ui.window.get());
    EXPECT_EQ(header->metaText()->text().toStdString(), std::string(c.header));
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordingDurationTexts, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vexo
