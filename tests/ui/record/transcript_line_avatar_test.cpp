// The live transcript line draws the speaker avatar's letter and tone by the same rule as the
// speaker dialog's avatar.

#include "widgets/record/meeting_transcript_line_painter.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Lays out one segment per table row and compares the avatar's letter and tone flag with the
// expected ones. Only the speaker fields differ between the rows, so a different result comes from
// them alone. The name " ann" gives "A": the leading space is skipped and the letter is
// capitalized.
TEST(TranscriptLineAvatar, TheLetterAndToneFollowTheSpeakersAvatarRule)
{
    const struct
    {
        const char *why;
        std::optional<QString> speakerId;
        std::optional<QString> speakerName;
        // Set only in the placeholder case, where "?" is still expected although both the name and
        // this initial say "B".
        std::optional<QString> serverInitial;
        // A string and not a single QChar: the emoji case is three code points, five UTF-16 units,
        // which must stay together.
        QString initial;
        bool neutral;
    } cases[] = {
        {"a named speaker", QStringLiteral("spk-1"), QStringLiteral(" ann"), std::nullopt, QStringLiteral("A"), true},
        {"a placeholder speaker, named or not", QStringLiteral("UserId-4"), QStringLiteral("Bob"), QStringLiteral("B"),
         QStringLiteral("?"), false},
        {"no name yet", QStringLiteral("spk-2"), std::nullopt, std::nullopt, QStringLiteral("?"), false},
        {"an emoji name keeps its whole character", QStringLiteral("spk-3"), QStringLiteral("\U0001F469\u200D\U0001F4BB"),
         std::nullopt, QStringLiteral("\U0001F469\u200D\U0001F4BB"), true},
    };
    MeetingTranscriptLineStyle style;
    const MeetingTranscriptLinePainter painter(style, {QStringLiteral("…"), QStringLiteral("?"), QStringLiteral("Marked")});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        MeetingSegment segment;
        segment.segmentId = QStringLiteral("s1");
        segment.speakerId = c.speakerId;
        segment.speakerName = c.speakerName;
        segment.speakerAvatarInitial = c.serverInitial;
        segment.fixedText = QStringLiteral("Hello");
        segment.isComplete = true;
        const MeetingTranscriptLineLayout line = painter.layout(segment, 400, true);
        EXPECT_EQ(line.initialText.text(), c.initial);
        EXPECT_EQ(line.initialIsNeutral, c.neutral);
    }
}

} // namespace
} // namespace vexo
