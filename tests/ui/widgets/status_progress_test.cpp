/*
 * Checks the small status widgets: progress bar, status dot, status strip, glyph, banner, inline
 * alert and skeleton. Each test builds them under one themed root, then compares their colours,
 * sizes and texts with the theme's values and reads what they expose to assistive technology. The
 * root is never shown, so the tests size widgets by hand where geometry matters and ask for
 * visibility relative to the widget itself. The clamping and percentage rules are also tested
 * alone, without a widget.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"

#include <QAccessible>
#include <QLayout>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexo;

namespace {

class StatusTest : public ::testing::Test
{
protected:
    StatusTest()
    {
        // The root owns the scope. Widgets made on the stack in a test are destroyed before the
        // root, so each detaches from it first and none is deleted twice.
        scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(480, 320);
    }
    [[nodiscard]] const VexoColors &colors() const { return scope->theme().colors; }

    QWidget root;
    VexoThemeScope *scope;
};

TEST(ProgressRule, ClampsAndRoundsHalvesAwayFromZero)
{
    struct Case { double value; double clamped; const char *percent; };
    // The percentage is rounded after clamping: 0.004 is 0.4 percent and gives 0%, 0.005 is 0.5
    // percent and gives 1%, and 0.995 is 99.5 percent and gives 100%. NaN needs its own row
    // because it compares false with both bounds, and it must end up as 0.
    const Case cases[] = {
        {-0.2, 0, "0%"},     {0, 0, "0%"},           {0.004, 0.004, "0%"}, {0.005, 0.005, "1%"},
        {0.456, 0.456, "46%"}, {0.995, 0.995, "100%"}, {1.7, 1, "100%"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "0%"},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(clampVexoProgress(c.value), c.clamped) << c.value;
        EXPECT_EQ(vexoProgressPercentText(c.value), QString::fromLatin1(c.percent)) << c.value;
    }
}

TEST_F(StatusTest, ProgressDrawsTheClampedFillInItsToneAndAnnouncesThePercentage)
{
    struct Case { VexoProgressTone tone; VexoColor color; };
    const Case tones[] = {{VexoProgressTone::accent, colors().actionAccent},
                          {VexoProgressTone::success, colors().statusSuccess},
                          {VexoProgressTone::warning, colors().statusWarning},
                          {VexoProgressTone::danger, colors().statusDanger}};
    for (const Case &c : tones) {
        // Each bar lives for one pass of the loop, so the bars never pile up under the root.
        VexoProgress bar({0.5, std::nullopt, c.tone}, &root);
        EXPECT_EQ(bar.barColor(), c.color);
    }
    // Starts below the range so that the clamp is seen in the drawn fill and in the text; setValue
    // later does the same from above.
    VexoProgress labelled({-0.2, QStringLiteral("上传"), VexoProgressTone::accent}, &root);
    labelled.resize(300, 60);
    labelled.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(labelled.fillRect().width(), 0) << "below zero draws an empty bar";
    EXPECT_EQ(labelled.percentText()->text(), QStringLiteral("0%"));
    EXPECT_EQ(labelled.trackRect().height(), vexoSpace(&root).stackRelated());
    labelled.setValue(1.7);
    // 1.7 is clamped to 1, so the fill ends exactly at the track's width. Fill, text and
    // accessible name are read straight after setValue, with no event processing between.
    EXPECT_EQ(labelled.fillRect().width(), labelled.trackRect().width());
    EXPECT_EQ(labelled.percentText()->text(), QStringLiteral("100%"));
    EXPECT_EQ(VexoAccessibility::roleOf(&labelled), QAccessible::ProgressBar);
    // The accessible name joins the label and the current percentage, so it has to be rebuilt
    // whenever the value changes.
    EXPECT_EQ(labelled.accessibleName(), QStringLiteral("上传 100%"));

    VexoProgress bare({0.3, std::nullopt, VexoProgressTone::accent}, &root);
    EXPECT_EQ(bare.labelText(), nullptr);
    EXPECT_EQ(bare.percentText(), nullptr) << "without a label neither text is shown";
}

TEST_F(StatusTest, StatusDotColoursAndItsLabelForAssistiveTechnology)
{
    struct Case { VexoStatusDotStatus status; VexoColor color; };
    const Case cases[] = {{VexoStatusDotStatus::inactive, colors().textDisabled},
                          {VexoStatusDotStatus::success, colors().statusSuccess},
                          {VexoStatusDotStatus::warning, colors().statusWarning},
                          {VexoStatusDotStatus::danger, colors().statusDanger}};
    for (const Case &c : cases) {
        VexoStatusDot dot({QStringLiteral("x"), c.status, false}, &root);
        EXPECT_EQ(dot.dotColor(), c.color);
    }
    VexoStatusDot alone({QStringLiteral("在线"), VexoStatusDotStatus::success, false}, &root);
    // Without a visible label the widget is just the dot, and it has this size from construction,
    // with no layout or show().
    EXPECT_EQ(alone.size(), QSize(8, 8));
    EXPECT_EQ(alone.labelText(), nullptr);
    // Asks Qt's accessibility interface, as a screen reader would. The dot shows no text here, so
    // its label must still arrive as the name.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(&alone);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Graphic);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("在线"));

    VexoStatusDot labelled({QStringLiteral("已同步"), VexoStatusDotStatus::success, true}, &root);
    ASSERT_NE(labelled.labelText(), nullptr);
    EXPECT_EQ(labelled.labelText()->text(), QStringLiteral("已同步"));
    // The widget is never shown, so it is brought to its preferred size before the label's
    // position is read.
    labelled.adjustSize();
    // With a dot 8 pixels wide, as measured above, an x of 16 leaves at least 8 pixels of spacing.
    EXPECT_GE(labelled.labelText()->x(), 16) << "the label follows the dot after the spacing";
}

TEST_F(StatusTest, StatusStripJoinsTheDetailAndShowsAnInertDimmedAction)
{
    EXPECT_EQ(VexoStatusStrip::composeText(QStringLiteral("a"), std::nullopt), QStringLiteral("a"));
    EXPECT_EQ(VexoStatusStrip::composeText(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a \u00B7 b"));
    // Only a message and an action label are given, with no handler. The action still appears, but
    // takes no clicks or keyboard focus.
    VexoStatusStrip strip({.message = QStringLiteral("存储不足"), .actionLabel = QStringLiteral("去清理")}, &root);
    strip.resize(400, 40);
    strip.show();
    EXPECT_EQ(strip.messageText()->text(), QStringLiteral("存储不足"));
    ASSERT_NE(strip.action(), nullptr);
    EXPECT_FALSE(strip.action()->isInteractive());
    EXPECT_DOUBLE_EQ(strip.action()->drawOpacity(), kVexoOpacityInactive);
    EXPECT_EQ(strip.action()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(strip.action()->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(strip.action(), Qt::LeftButton);
    EXPECT_FALSE(strip.action()->pressed());
    // Being inert does not remove it from the accessibility tree: it keeps its button role and its
    // name.
    EXPECT_EQ(VexoAccessibility::roleOf(strip.action()), QAccessible::Button);
    EXPECT_EQ(strip.action()->accessibleName(), QStringLiteral("去清理"));

    VexoStatusStrip plain({.message = QStringLiteral("m")}, &root);
    EXPECT_EQ(plain.action(), nullptr);
}

TEST_F(StatusTest, GlyphSizesAndToneColours)
{
    // The third field picks the size: true gives a 72 pixel glyph with a 28 pixel icon, false
    // gives 48 with 20.
    VexoStatusGlyph large({VexoIcons::assetPath("check"), VexoTone::success, true, QStringLiteral("成功")}, &root);
    EXPECT_EQ(large.size(), QSize(72, 72));
    EXPECT_EQ(large.iconSize(), 28);
    // The icon takes the tone's text colour, not the plain status colour that the dot and the
    // progress bar use.
    EXPECT_EQ(large.icon()->effectiveTint(), colors().statusSuccessText);
    EXPECT_EQ(large.accessibleName(), QStringLiteral("成功"));
    VexoStatusGlyph small({VexoIcons::assetPath("info"), VexoTone::accent, false}, &root);
    EXPECT_EQ(small.size(), QSize(48, 48));
    EXPECT_EQ(small.iconSize(), 20);
}

TEST_F(StatusTest, BannerToneTitleAndLiveRegion)
{
    VexoBanner bare({QStringLiteral("只有标题"), std::nullopt, VexoTone::neutral}, nullptr, &root);
    EXPECT_EQ(bare.toneColors().background, colors().backgroundSubtle);
    EXPECT_EQ(bare.titleText()->options().color, colors().textSecondary);
    // The message widget exists even when there is no message; it is only hidden. isVisibleTo is
    // used because isVisible would be false for everything under the unshown root.
    EXPECT_FALSE(bare.messageText()->isVisibleTo(&bare));
    EXPECT_EQ(bare.icon(), nullptr);
    EXPECT_TRUE(VexoAccessibility::isLiveRegion(&bare));
    // Adding a message later must reveal the hidden widget, and the accessible name must follow
    // the new title.
    bare.setTexts(QStringLiteral("新标题"), QStringLiteral("说明"));
    EXPECT_EQ(bare.accessibleName(), QStringLiteral("新标题"));
    EXPECT_TRUE(bare.messageText()->isVisibleTo(&bare));

    // Created without a parent because the alert adopts it. The alert then deletes it, so the test
    // must not.
    auto *action = new QWidget();
    VexoInlineAlert alert({QStringLiteral("t"), QStringLiteral("m"), VexoTone::warning,
                           VexoIcons::assetPath("warning")},
                          action, &root);
    EXPECT_EQ(action->parentWidget(), &alert);
    EXPECT_EQ(alert.icon()->effectiveTint(), colors().statusWarningText);
    EXPECT_EQ(alert.layout()->contentsMargins(), QMargins(12, 12, 12, 12));
}

TEST_F(StatusTest, SkeletonTakesTheBodyFontSizeAndNeverAnimates)
{
    VexoSkeleton defaults({}, &root);
    // The default height is the body font size cut down to a whole number of pixels. The font size
    // is optional, hence the fallback to 0.
    EXPECT_EQ(defaults.height(), int(vexoType(&root).bodyDefault().fontSize.value_or(0)));
    EXPECT_EQ(defaults.accessibleName(), QStringLiteral("内容加载中"));
    VexoSkeleton sized({.width = 44.0, .height = 30.0}, &root);
    // Explicit sizes are doubles but set the widget's whole-pixel size directly, again without a
    // layout pass.
    EXPECT_EQ(sized.size(), QSize(44, 30));
    EXPECT_TRUE(sized.findChildren<QTimer *>().isEmpty()) << "no shimmer timer";
}

} // namespace
