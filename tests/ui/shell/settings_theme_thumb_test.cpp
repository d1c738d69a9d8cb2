#include "pages/settings/settings_appearance_panel.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The colour the preview's outline is drawn in, at the middle of its top edge.
QColor outlineColour(SettingsThemeThumb &thumb)
{
    const QImage image = thumb.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return image.pixelColor(image.width() / 2, 1);
}

} // namespace

// Choosing a style moves the preview's outline from the plain border to the accent over 180 ms, not
// at once, and back the same way; a preview that is not shown takes its state at once.
TEST(SettingsThemeThumbTest, TheOutlineTurnsToTheAccentOverItsAnimationAndBack)
{
    QWidget host;
    const VexoThemeData theme = VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr);
    new VexoThemeScope(&host, theme); // owned by the host
    auto *thumb = new SettingsThemeThumb(VexoThemeStyle::ink, {}, nullptr, &host);
    thumb->resize(thumb->sizeHint());

    thumb->setSelected(true);
    EXPECT_DOUBLE_EQ(thumb->borderProgress(), 1.0) << "hidden, it needs no animation";
    thumb->setSelected(false);
    EXPECT_DOUBLE_EQ(thumb->borderProgress(), 0.0);

    host.resize(200, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QColor plain = outlineColour(*thumb);
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selecting" : "leaving");
        const double from = thumb->borderProgress();
        const double to = selected ? 1.0 : 0.0;
        QElapsedTimer clock;
        clock.start();
        thumb->setSelected(selected);
        EXPECT_EQ(thumb->isSelected(), selected);
        QTest::qWait(SettingsThemeThumb::kBorderAnimationMs / 2);
        if (clock.elapsed() < SettingsThemeThumb::kBorderAnimationMs - 40) {
            EXPECT_GT(std::abs(thumb->borderProgress() - from), 0.0) << "under way";
            EXPECT_GT(std::abs(thumb->borderProgress() - to), 0.0) << "not there yet at half time";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return thumb->borderProgress() == to; }, 1000));
    }
    thumb->setSelected(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->borderProgress() == 1.0; }, 1000));
    const QColor accent = outlineColour(*thumb);
    EXPECT_NE(accent, plain);
    EXPECT_LE(std::abs(accent.red() - theme.colors.actionAccent.toQColor().red()), 24);
    EXPECT_LE(std::abs(accent.green() - theme.colors.actionAccent.toQColor().green()), 24);
    EXPECT_LE(std::abs(accent.blue() - theme.colors.actionAccent.toQColor().blue()), 24);
}
