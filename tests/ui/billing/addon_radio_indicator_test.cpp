/*
 * Paints the add-on radio indicator off screen and compares single pixels with the colours of the
 * window's theme, then checks that its dot grows or shrinks when the selection moves. The theme
 * scope is attached to the host before the indicators are made and shown, so they find their
 * colours through their parent.
 */
#include "pages/settings/addon_radio_indicator.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Allows a difference of 12 in each colour channel, since smoothed edges blend a little with what
// lies behind: 100 and 112 match, 100 and 113 don't.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 && std::abs(a.blue() - b.blue()) <= 12;
}

std::string hex(QColor c)
{
    return c.name().toStdString();
}

// The ring and dot take the window's accent and border colours in either brightness; a dot only
// shows on the selected radio.
TEST(AddonRadioIndicatorTest, TheRingAndDotReadTheWindowsAccentInLightAndDark)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(brightness == VexoBrightness::light ? "light" : "dark");
        QWidget host;
        host.resize(80, 40);
        new VexoThemeScope(&host, VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        // The first flag is the selection now and the second the one before; equal flags mean that
        // the dot starts at its final size, so the picture can be taken at once.
        auto *on = new AddonRadioIndicator(true, true, &host);
        auto *off = new AddonRadioIndicator(false, false, &host);
        // The first indicator is 24 wide, so a start at 40 keeps the two apart.
        off->move(40, 0);
        host.show();
        const QColor accent = vexo(&host).actionAccent.toQColor();
        const QColor border = vexo(&host).borderDefault.toQColor();
        ASSERT_FALSE(near(accent, border)) << "the two colours must differ for the test to mean anything";
        const QImage selected = on->grab().toImage();
        const QImage plain = off->grab().toImage();
        // The middle pixel falls on the dot, and the one at the same x in row 1 on the top of the
        // ring.
        const int mid = AddonRadioIndicator::kSide / 2;
        EXPECT_TRUE(near(selected.pixelColor(mid, mid), accent)) << hex(selected.pixelColor(mid, mid));
        EXPECT_TRUE(near(selected.pixelColor(mid, 1), accent)) << "ring " << hex(selected.pixelColor(mid, 1));
        EXPECT_TRUE(near(plain.pixelColor(mid, 1), border)) << "ring " << hex(plain.pixelColor(mid, 1));
        EXPECT_FALSE(near(plain.pixelColor(mid, mid), accent)) << "no dot when not selected";
        EXPECT_EQ(on->size(), QSize(24, 24));
    }
}

// A selection that moved grows the new dot and shrinks the old one to their sizes.
TEST(AddonRadioIndicatorTest, AMovedSelectionAnimatesTheDotsToTheirSizes)
{
    QWidget host;
    new VexoThemeScope(&host, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *picked = new AddonRadioIndicator(true, false, &host);
    auto *left = new AddonRadioIndicator(false, true, &host);
    // Before the window is shown the dots still have the sizes of the old selection.
    EXPECT_EQ(picked->dotSide(), 0.0);
    EXPECT_EQ(left->dotSide(), AddonRadioIndicator::kDotSide);
    host.show();
    // Gives the event loop time to run the animation to its end, where the sizes are exact.
    QTest::qWait(250);
    EXPECT_DOUBLE_EQ(picked->dotSide(), AddonRadioIndicator::kDotSide);
    EXPECT_DOUBLE_EQ(left->dotSide(), 0.0);
}

} // namespace
} // namespace vexo
