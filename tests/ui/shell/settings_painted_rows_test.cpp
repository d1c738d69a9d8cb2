#include "pages/settings/settings_painted_rows.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using vexo::SettingsRowText;
using vexo::VexoTextStyle;

VexoTextStyle rowStyle(double size)
{
    VexoTextStyle style;
    style.fontSize = size;
    style.height = 1.5;
    style.fontWeight = 400;
    return style;
}

// A row's height is told without shaping when the text plainly fits one line or plainly does not;
// whichever way it is told, it is the number of lines the shaped text shows.
TEST(SettingsRowText, TheLineCountToldWithoutShapingIsTheShapedTextsOwn)
{
    const QString cjk = QStringLiteral("每周一上午十点和产品组对齐进度，会前整理上周的数据与风险清单（1）");
    const QStringList texts{
        QStringLiteral("学日语"),
        cjk,
        cjk.repeated(6),
        QStringLiteral("Gym at seven"),
        QStringLiteral("I lead the desktop team. I prefer meetings before noon. My colleague Li Na owns design."),
        QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
        QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"),
        QStringLiteral("常用术语：RTC 指实时音视频，ASR 指语音识别"),
        QStringLiteral("لا أحب الاجتماعات بعد الساعة الرابعة مساءً"),
        QStringLiteral("周末 🏃 跑步 🏃 十公里"),
    };
    for (const QString &text : texts) {
        for (const int width : {90, 160, 280, 420, 728}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                SettingsRowText told(text, rowStyle(15), 2);
                SettingsRowText shaped(text, rowStyle(15), 2);
                EXPECT_EQ(told.lineCount(width, direction), shaped.shownLines(width, direction).size())
                    << text.toStdString() << " at " << width;
            }
        }
    }
}

// A long text shows its cap of lines, the last cut with an ellipsis; a short one shows itself whole.
TEST(SettingsRowText, ALongTextIsCutWithAnEllipsisOnItsLastShownLine)
{
    SettingsRowText longText(QStringLiteral("会前整理上周的数据与风险清单，").repeated(200), rowStyle(15), 2);
    const QStringList lines = longText.shownLines(300, Qt::LeftToRight);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("会前整理")));

    SettingsRowText oneLine(QStringLiteral("A very long English title that cannot fit"), rowStyle(15), 1);
    const QStringList cut = oneLine.shownLines(120, Qt::LeftToRight);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.first().endsWith(QChar(0x2026)));

    SettingsRowText shortText(QStringLiteral("学日语"), rowStyle(15), 2);
    EXPECT_EQ(shortText.shownLines(300, Qt::LeftToRight), QStringList{QStringLiteral("学日语")});
}

// In a right-to-left list a Latin text still reads left to right (its full stop at its end, on the
// right) while the line stands against the list's start, the right edge.
TEST(SettingsRowText, ALatinTextInARightToLeftListReadsLeftToRightAgainstTheRightEdge)
{
    constexpr int kWidth = 400;
    const auto inkColumns = [&](const QString &text) {
        QImage image(kWidth, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        SettingsRowText row(text, rowStyle(40), 1);
        row.draw(p, QPointF(0, 0), kWidth, Qt::RightToLeft);
        p.end();
        // Per column, how many rows hold ink.
        QList<int> ink(kWidth, 0);
        for (int x = 0; x < kWidth; ++x) {
            for (int y = 0; y < image.height(); ++y)
                ink[x] += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        return ink;
    };
    const QList<int> ink = inkColumns(QStringLiteral("Hello."));
    int left = 0;
    while (left < kWidth && ink[left] == 0)
        ++left;
    int right = kWidth - 1;
    while (right > 0 && ink[right] == 0)
        --right;
    ASSERT_LT(left, right) << "the text was drawn";
    EXPECT_GT(right, kWidth - 12) << "the line stands against the right edge";
    // The leftmost ink is the tall stem of the "H", not the full stop.
    EXPECT_GT(ink[left], 15) << "the full stop moved to the start of the line";
}

} // namespace
