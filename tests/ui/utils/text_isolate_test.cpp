#include "utils/text_direction.h"

#include <QGuiApplication>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Where each logical character is drawn in a right-to-left line.
double drawnX(const QString &text, int index)
{
    QTextLayout layout(text, QGuiApplication::font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(400);
    layout.endLayout();
    return line.cursorToX(index);
}

// A sign before a number keeps its place in an Arabic line only when the text is isolated; bare,
// the bidi rules carry it to the far end ("10h+"). An Arabic title keeps reading right to left.
TEST(TextIsolateTest, ALeadingSignStaysBeforeTheNumberInARightToLeftLine)
{
    const QString pack = QStringLiteral("+10h");
    ASSERT_GT(drawnX(pack, 0), drawnX(pack, 1)) << "bare, the sign is drawn right of the digits";
    const QString isolated = isolatedText(pack);
    EXPECT_EQ(isolated.size(), pack.size() + 2);
    EXPECT_EQ(isolated.mid(1, pack.size()), pack);
    EXPECT_LT(drawnX(isolated, 1), drawnX(isolated, 2)) << "isolated, the sign is drawn left of the digits";

    const QString arabic = isolatedText(QString::fromUtf8("باقة"));
    EXPECT_GT(drawnX(arabic, 1), drawnX(arabic, 2)) << "an Arabic text still reads right to left";
}

} // namespace
} // namespace vexo
