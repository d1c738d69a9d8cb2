/*
 * Checks the colours, state and inner layout of chips, and the colours of a neutral badge. The
 * fixture gives a root widget one fixed theme, and the expected colours are read from that same
 * theme, so the tests compare which palette entry is chosen and not literal values. The layout
 * test goes through labels in two scripts with each icon position and measures the placed widgets.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_icon.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

class ChipTest : public ::testing::Test
{
protected:
    ChipTest()
    {
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.show();
    }
    const VexoColors &colors() const { return scope->theme().colors; }

    QWidget root;
    VexoThemeScope *scope = nullptr;
};

TEST_F(ChipTest, PaletteTable)
{
    const VexoColors &c = colors();
    struct Case { VexoChip::Options o; VexoColor fill; VexoColor border; VexoTextTone tone; };
    // The options read selected, compact, appearance. The last two rows differ in compact alone:
    // an unselected outline chip has a transparent fill when compact and the surface colour when
    // not.
    const Case cases[] = {
        {{true, true, VexoChipAppearance::outline}, c.textPrimary, c.textPrimary, VexoTextTone::inverse},
        {{true, false, VexoChipAppearance::soft}, c.actionAccentSoft, c.actionAccent, VexoTextTone::accent},
        {{false, true, VexoChipAppearance::soft}, c.backgroundSubtle, c.backgroundTransparent, VexoTextTone::secondary},
        {{false, true, VexoChipAppearance::outline}, c.backgroundTransparent, c.borderDefault, VexoTextTone::secondary},
        {{false, false, VexoChipAppearance::outline}, c.backgroundSurface, c.borderDefault, VexoTextTone::secondary},
    };
    for (const Case &k : cases) {
        const VexoChipPalette p = VexoChip::resolvePalette(k.o, c);
        EXPECT_EQ(p.fill, k.fill);
        EXPECT_EQ(p.border, k.border);
        EXPECT_EQ(p.textTone, k.tone);
    }
}

TEST_F(ChipTest, DisabledWithoutTapAndIconFollowsText)
{
    // The empty second argument is the tap callback: a chip with nothing to do on a tap counts as
    // disabled and is drawn at the inactive opacity.
    VexoChip disabled("全部", {}, {}, &root);
    EXPECT_TRUE(disabled.isDisabled());
    EXPECT_EQ(disabled.drawOpacity(), kVexoOpacityInactive);
    EXPECT_EQ(disabled.accessibleName(), "全部");

    int taps = 0;
    VexoChip chip("从新到旧", [&] { ++taps; }, {}, &root);
    auto *icon = new VexoIcon(VexoIcons::assetPath("check"));
    chip.setIcon(icon);
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.rect().center());
    EXPECT_EQ(taps, 1);
    // The tint is read from the icon before and after an options change, which shows that the chip
    // passes its colour on again and not only when the icon is set.
    EXPECT_EQ(icon->effectiveTint(), colors().textSecondary);
    chip.setOptions({.selected = true});
    EXPECT_EQ(icon->effectiveTint(), colors().textInverse);
    EXPECT_EQ(chip.labelText()->options().weight, VexoTextWeight::regular);
    // Selected alone kept the regular weight above, so compact is on by default. Only with compact
    // off does the selected chip turn semibold and stand at least 36 high.
    chip.setOptions({.selected = true, .compact = false});
    EXPECT_EQ(chip.labelText()->options().weight, VexoTextWeight::semibold);
    EXPECT_GE(chip.minimumHeight(), 36);
}

// A chip is as wide as its content: the label's box holds just its text, and the padding at the
// chip's two ends is the same, with a leading icon, with a trailing one (a menu chip's) or none.
TEST_F(ChipTest, TheLabelStandsWithEqualPaddingAtBothEnds)
{
    enum class Icon { none, leading, trailing };
    for (const char *label : {"Recordings", "Files", "All", "Newest first", "录音", "新增 4"}) {
        for (const Icon place : {Icon::none, Icon::leading, Icon::trailing}) {
            SCOPED_TRACE(testing::Message() << label << " icon " << int(place));
            VexoChip chip(QString::fromUtf8(label), [] {}, {.appearance = VexoChipAppearance::soft}, &root);
            VexoIcon *icon = place == Icon::none ? nullptr : new VexoIcon(VexoIcons::assetPath("check"));
            if (place == Icon::leading)
                chip.setIcon(icon);
            else if (place == Icon::trailing)
                chip.setTrailingIcon(icon);
            // No layout manages the chip here, so it gets its hinted size by hand. Processing
            // events after show() lets the label and icon take their places before they are
            // measured.
            chip.resize(chip.sizeHint());
            chip.show();
            QApplication::processEvents();
            const QRect text = chip.labelText()->geometry();
            // A text's width is fractional and a widget's is whole, so the width is rounded up and
            // one more pixel allowed: for 61.2 the natural width is 62, and a box of up to 63
            // passes.
            const int natural = int(std::ceil(QFontMetricsF(chip.labelText()->font()).horizontalAdvance(QString::fromUtf8(label))));
            EXPECT_LE(text.width(), natural + 1) << "the label's box is wider than its text";
            const int start = place == Icon::leading ? icon->geometry().left() : text.left();
            // Counts the free pixels after the last item. right() is the last pixel inside, so in
            // a chip 100 wide whose text ends at pixel 87 the end padding is 100 - 1 - 87 = 12,
            // matching a start at 12.
            const int end = chip.width() - 1 - (place == Icon::trailing ? icon->geometry().right() : text.right());
            EXPECT_NEAR(start, end, 1);
            if (place == Icon::trailing) {
                EXPECT_GT(icon->geometry().left(), text.right()) << "the icon comes after the label";
            }
        }
    }
}

TEST_F(ChipTest, NeutralBadgeColours)
{
    VexoBadge badge("当前", VexoTone::neutral, &root);
    EXPECT_EQ(badge.fillColor(), colors().backgroundSubtle);
    EXPECT_EQ(badge.labelText()->options().color, colors().textSecondary);
}

} // namespace
