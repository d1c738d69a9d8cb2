// A sidebar entry reads from its window's start edge: icon and label together on the left in a
// left-to-right window, on the right in a right-to-left one.

#include "pages/shell/shell_sidebar.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Whether columns [from, to) hold ink: dark, mostly opaque pixels (the light style's text and icon).
bool navItemInkBetween(const QImage &picture, int from, int to)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int x = from; x < to; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 100 && qGray(p) < 120)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(ShellNavItemDirection, IconAndLabelStayTogetherAtTheStartEdge)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget root;
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.setLayoutDirection(direction);
        auto *item = new ShellNavItem(QStringLiteral("recordings"), QStringLiteral("\u0627\u0644\u062a\u0633\u062c\u064a\u0644\u0627\u062a"),
                                      QStringLiteral("nav-home"), &root);
        item->setGeometry(0, 0, 300, 40);
        root.resize(300, 40);
        root.show();
        const QImage image = item->grab().toImage();
        const int w = image.width();
        const char *name = direction == Qt::LeftToRight ? "left to right" : "right to left";
        // The label is short: the far half from the start edge stays empty.
        if (direction == Qt::LeftToRight) {
            EXPECT_TRUE(navItemInkBetween(image, 0, w / 2)) << name;
            EXPECT_FALSE(navItemInkBetween(image, w / 2, w)) << name;
        } else {
            EXPECT_TRUE(navItemInkBetween(image, w / 2, w)) << name;
            EXPECT_FALSE(navItemInkBetween(image, 0, w / 2)) << name;
        }
    }
}
