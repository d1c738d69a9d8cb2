#include "utils/text_direction.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Where a character of the text is drawn in a right-to-left line: the left edge of its glyph.
double drawnLeft(const QString &text, int index)
{
    QTextLayout layout(text, QGuiApplication::font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(400);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
    return runs.isEmpty() ? -1 : runs.first().boundingRect().left();
}

// A sign before a number keeps its place in an Arabic line only when the text is isolated; bare,
// the bidi rules carry it to the far end ("10h+"). An Arabic title keeps reading right to left.
TEST(TextIsolateTest, ALeadingSignStaysBeforeTheNumberInARightToLeftLine)
{
    const QString pack = QStringLiteral("+10h");
    ASSERT_GT(drawnLeft(pack, 0), drawnLeft(pack, 1)) << "bare, the sign is drawn right of the digits";
    const QString isolated = isolatedText(pack);
    EXPECT_EQ(isolated.size(), pack.size() + 2);
    EXPECT_EQ(isolated.mid(1, pack.size()), pack);
    EXPECT_LT(drawnLeft(isolated, 1), drawnLeft(isolated, 2)) << "isolated, it reads +10h";

    const QString arabic = isolatedText(QString::fromUtf8("باقة"));
    EXPECT_GT(drawnLeft(arabic, 1), drawnLeft(arabic, 2)) << "an Arabic text still reads right to left";
}

} // namespace
} // namespace vexo
