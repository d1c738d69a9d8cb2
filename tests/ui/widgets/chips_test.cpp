#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_icon.h"

#include <QTest>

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
    EXPECT_EQ(icon->effectiveTint(), colors().textSecondary);
    chip.setOptions({.selected = true});
    EXPECT_EQ(icon->effectiveTint(), colors().textInverse);
    EXPECT_EQ(chip.labelText()->options().weight, VexoTextWeight::regular);
    chip.setOptions({.selected = true, .compact = false});
    EXPECT_EQ(chip.labelText()->options().weight, VexoTextWeight::semibold);
    EXPECT_GE(chip.minimumHeight(), 36);
}

TEST_F(ChipTest, NeutralBadgeColours)
{
    VexoBadge badge("当前", VexoTone::neutral, &root);
    EXPECT_EQ(badge.fillColor(), colors().backgroundSubtle);
    EXPECT_EQ(badge.labelText()->options().color, colors().textSecondary);
}

} // namespace
