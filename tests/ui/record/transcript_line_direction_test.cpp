// A transcript line in a right-to-left window is the mirror of the same line left to right: the
// avatar at the right edge, the header running leftwards from it, the sentence aligned right.

#include "widgets/record/meeting_transcript_line_painter.h"

#include <QTextLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

MeetingSegment directionSegment()
{
    MeetingSegment segment;
    segment.segmentId = QStringLiteral("s1");
    segment.speakerName = QStringLiteral("Ann");
    segment.segmentStartTime = QStringLiteral("00:01:10");
    segment.fixedText = QStringLiteral("Short line");
    segment.isComplete = true;
    segment.isMark = true;
    return segment;
}

MeetingTranscriptLineLayout directionLayout(Qt::LayoutDirection direction, int width)
{
    MeetingTranscriptLineStyle style;
    style.direction = direction;
    const MeetingTranscriptLinePainter painter(style, {QStringLiteral("…"), QStringLiteral("?"), QStringLiteral("Marked")});
    return painter.layout(directionSegment(), width, true);
}

TEST(TranscriptLineDirection, RightToLeftMirrorsEveryPartOfTheLine)
{
    constexpr int width = 600;
    const MeetingTranscriptLineLayout ltr = directionLayout(Qt::LeftToRight, width);
    const MeetingTranscriptLineLayout rtl = directionLayout(Qt::RightToLeft, width);
    const auto mirror = [](const QRectF &box) { return QRectF(width - box.right(), box.top(), box.width(), box.height()); };
    EXPECT_EQ(ltr.avatar.left(), 0);
    EXPECT_EQ(rtl.avatar, mirror(ltr.avatar));
    EXPECT_EQ(rtl.speaker, mirror(ltr.speaker));
    EXPECT_EQ(rtl.time, mirror(ltr.time));
    ASSERT_TRUE(ltr.badge && rtl.badge);
    EXPECT_EQ(*rtl.badge, mirror(*ltr.badge));
    // The header runs from the avatar towards the far edge.
    EXPECT_LT(rtl.time.right(), rtl.speaker.left());
    EXPECT_EQ(rtl.height, ltr.height);

    // The sentence's column mirrors, and a short sentence ends at the column's start edge.
    const double column = ltr.body->lineAt(0).width();
    EXPECT_DOUBLE_EQ(rtl.bodyOrigin.x(), width - ltr.bodyOrigin.x() - column);
    EXPECT_NEAR(ltr.body->lineAt(0).naturalTextRect().left(), 0, 0.5);
    EXPECT_NEAR(rtl.bodyOrigin.x() + rtl.body->lineAt(0).naturalTextRect().right(), width - ltr.bodyOrigin.x(), 0.5);
}

} // namespace
} // namespace vexo
