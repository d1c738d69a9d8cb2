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

// A sentence reads in its own language's direction in either window (its full stop at its own
// end), while it keeps the column's start edge; one with no letters takes the window's.
TEST(TranscriptLineDirection, ASentenceReadsInItsOwnDirectionAtTheWindowsStartEdge)
{
    struct Case
    {
        const char *text;
        Qt::LayoutDirection window;
        Qt::LayoutDirection reads;
    };
    const Case cases[] = {
        {"مرحبا بكم في الاجتماع.", Qt::LeftToRight, Qt::RightToLeft},
        {"Welcome to the meeting.", Qt::RightToLeft, Qt::LeftToRight},
        {"欢迎参加会议。", Qt::RightToLeft, Qt::LeftToRight},
        {"مرحبا بكم.", Qt::RightToLeft, Qt::RightToLeft},
        {"Welcome.", Qt::LeftToRight, Qt::LeftToRight},
        {"12:30 - 14:00", Qt::RightToLeft, Qt::RightToLeft},
        {"12:30 - 14:00", Qt::LeftToRight, Qt::LeftToRight},
    };
    constexpr double width = 400;
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        MeetingTranscriptLineStyle style;
        style.direction = c.window;
        const MeetingTranscriptLinePainter painter(style, {QStringLiteral("…"), QStringLiteral("?"), QStringLiteral("Marked")});
        const auto layout = painter.layoutText(text, style.bodyFont, width, style.bodyLineHeight);
        ASSERT_TRUE(layout && layout->lineCount() == 1) << c.text;
        EXPECT_EQ(layout->textOption().textDirection(), c.reads) << c.text;
        // The full stop stands at the sentence's own end: the last letter's caret is at the far
        // side of the line from where the sentence starts.
        const QTextLine line = layout->lineAt(0);
        const double startX = line.cursorToX(0);
        const double endX = line.cursorToX(int(text.size()));
        if (c.reads == Qt::RightToLeft)
            EXPECT_GT(startX, endX) << c.text;
        else
            EXPECT_LT(startX, endX) << c.text;
        // The column's start edge: the window's, whatever the sentence's direction.
        const QRectF box = line.naturalTextRect();
        if (c.window == Qt::RightToLeft)
            EXPECT_NEAR(box.right(), width, 0.5) << c.text;
        else
            EXPECT_NEAR(box.left(), 0, 0.5) << c.text;
    }
}

} // namespace
} // namespace vexo
