#include "i18n/message_facility.h"
#include "pages/settings/subscription_success_dialog.h"
#include "providers/provider_container.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The welcome after a paid plan heads its panel with the large round status glyph: a 72 px circle
// in the success tone's tint with the check in its foreground, named after the title, in either
// theme.
TEST(SubscriptionSuccessDialogTest, TheWelcomeOpensWithTheRoundSuccessGlyph)
{
    for (VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(brightness == VexoBrightness::light ? "light" : "dark");
        MessageFacility facility;
        facility.setCurrentLocaleName(QStringLiteral("en_US"));
        const S s = facility.current();
        QWidget window;
        window.resize(1000, 760);
        new VexoThemeScope(&window, VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, facility);
        window.show();
        ProviderContainer providers;

        QCoro::Task<> shown = showSubscriptionSuccessDialog(&window, providers, {QStringLiteral("300 credits")},
                                                            std::nullopt, QStringLiteral("Plus"));
        auto *route = window.findChild<VexoDialogRoute *>(QStringLiteral("subscription-success-dialog"));
        ASSERT_TRUE(route);
        QApplication::processEvents();

        auto *glyph = route->findChild<VexoStatusGlyph *>(QStringLiteral("subscription-success-glyph"));
        ASSERT_TRUE(glyph) << "the welcome's head is not the status glyph";
        EXPECT_EQ(glyph->size(), QSize(72, 72));
        EXPECT_EQ(glyph->accessibleName(), s.m16SubscriptionSuccessTitle(QStringLiteral("Plus")));
        const VexoToneColors tone = VexoToneColors::resolve(vexo(glyph), VexoTone::success);
        EXPECT_EQ(glyph->icon()->effectiveTint(), std::optional<VexoColor>(tone.foreground));
        // Inside the circle, clear of the check, the panel shows the tone's tint; beside the glyph it
        // shows its own surface.
        QWidget *panel = route->content();
        ASSERT_TRUE(panel);
        const QImage picture = panel->grab().toImage();
        const QPoint top = glyph->mapTo(panel, QPoint(glyph->width() / 2, glyph->height() / 10));
        const QPoint beside = glyph->mapTo(panel, QPoint(-8, glyph->height() / 10));
        const QColor inside = picture.pixelColor(top * picture.devicePixelRatio());
        const QColor surface = picture.pixelColor(beside * picture.devicePixelRatio());
        EXPECT_GT(std::abs(inside.red() - surface.red()) + std::abs(inside.green() - surface.green())
                      + std::abs(inside.blue() - surface.blue()),
                  8)
            << inside.name().toStdString() << " on " << surface.name().toStdString();
        route->close();
        QTest::qWait(20);
    }
}

} // namespace
} // namespace vexo
