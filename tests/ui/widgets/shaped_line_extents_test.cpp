// A selection's highlight over one shaped line: every selected character lies under it, also
// where the line mixes directions and a run of digits meets a run of letters.

#include "widgets/base/vexo_shaped_line.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <utility>

namespace vexo {
namespace {

struct MixedLine
{
    const char *name;
    const char16_t *text;
    Qt::LayoutDirection direction;
};

class ShapedLineExtents : public ::testing::TestWithParam<MixedLine>
{
};

double coveredWidth(const QList<std::pair<double, double>> &pieces)
{
    double width = 0;
    for (const auto &[left, right] : pieces)
        width += right - left;
    return width;
}

// The whole line selected is highlighted whole, and each character alone gets a stretch as wide
// as its advance: none is left out at the edge of a run.
TEST_P(ShapedLineExtents, EveryCharacterLiesUnderTheHighlight)
{
    const MixedLine &c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    for (const QString &family : {QStringLiteral("Inter"), QFont().family()}) {
        QFont font(family);
        font.setPixelSize(14);
        const VexoShapedLine line(text, font, c.direction);
        const QList<std::pair<double, double>> whole = line.extentsOf(0, int(text.size()));
        ASSERT_EQ(whole.size(), 1) << family.toStdString();
        EXPECT_LE(whole.first().first, 1.0) << family.toStdString();
        EXPECT_GE(whole.first().second, line.width() - 1.0) << family.toStdString();
        double each = 0;
        for (int i = 0; i < text.size(); ++i) {
            const double width = coveredWidth(line.extentsOf(i, i + 1));
            EXPECT_GT(width, 0.5) << family.toStdString() << " character " << i;
            each += width;
        }
        EXPECT_NEAR(each, line.width(), 1.0) << family.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ShapedLineExtents,
    ::testing::Values(MixedLine{"ArabicThenDigits", u"اكتمل التفكير · 3s", Qt::RightToLeft},
                      MixedLine{"ArabicWithANumberInside", u"المدة 12 دقيقة", Qt::RightToLeft},
                      MixedLine{"LatinThenArabic", u"Done · 3s · تم", Qt::LeftToRight},
                      MixedLine{"Latin", u"Thought for 3s", Qt::LeftToRight}),
    [](const ::testing::TestParamInfo<MixedLine> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vexo
