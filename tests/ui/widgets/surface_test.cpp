/*
 * Checks the look a surface derives from its variant, then explicit overrides, child replacement
 * and a divider's defaults. Expected colours and sizes are read from the theme scope installed on
 * the shared parent, so the scope has to exist before the widgets are built.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_surface.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

TEST(SurfaceTest, VariantsAndPadding)
{
    // Declared first so that it is destroyed last: the surfaces and the divider below are stack
    // objects parented to it, and they must leave it before it deletes its children.
    QWidget root;
    auto *scope = new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    const VexoColors &c = scope->theme().colors;
    const auto shape = vexoShape(&root);
    struct Case { VexoSurfaceVariant v; VexoColor fill; bool border; double radius; };
    const Case cases[] = {
        {VexoSurfaceVariant::card, c.backgroundSurface, false, shape.containerCard()},
        {VexoSurfaceVariant::subtle, c.backgroundSubtle, false, shape.overlayDialog()},
        {VexoSurfaceVariant::elevated, c.backgroundElevated, false, shape.overlayDialog()},
        {VexoSurfaceVariant::outline, c.backgroundSurface, true, shape.overlayDialog()},
    };
    for (const Case &k : cases) {
        VexoSurface s({.variant = k.v}, &root);
        EXPECT_EQ(s.fillColor(), k.fill);
        EXPECT_EQ(s.borderColor().has_value(), k.border);
        EXPECT_EQ(s.radius(), k.radius);
        const int inset = int(vexoSpace(&root).insetCard());
        EXPECT_EQ(s.layout()->contentsMargins(), QMargins(inset, inset, inset, inset));
    }
    // The shadow margin is added to the padding on each side: left 1 + 10 = 11, bottom 4 + 10 =
    // 14.
    VexoSurface custom({.padding = QMargins(1, 2, 3, 4), .radius = 6, .shadowMargin = 10}, &root);
    EXPECT_EQ(custom.radius(), 6);
    EXPECT_EQ(custom.layout()->contentsMargins(), QMargins(11, 12, 13, 14));
    custom.setChild(new QLabel(QStringLiteral("x")));
    // The count is taken without running the event loop, so the first label must leave the tree at
    // once.
    custom.setChild(new QLabel(QStringLiteral("y")));
    EXPECT_EQ(custom.findChildren<QLabel *>().size(), 1);

    VexoDivider line(Qt::Horizontal, std::nullopt, &root);
    EXPECT_EQ(line.lineColor(), c.borderDefault);
    EXPECT_EQ(line.maximumHeight(), 1);
}

} // namespace
