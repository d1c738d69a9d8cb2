/*
 * Checks the arithmetic that fits window sizes to a screen and moves a window back into the work
 * area. Both functions are called with plain sizes and rectangles, so no real window or monitor is
 * needed. Sizes are compared within 0.01 because scaling gives fractions; positions are compared
 * directly.
 */
#include "services/core/vexo_desktop_window_facade.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

void expectSize(const QSizeF &actual, const QSizeF &expected, const char *what, const char *name)
{
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << name << " " << what << " width";
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << name << " " << what << " height";
}

} // namespace

TEST(WindowFitting, ScalesTheMaximumToTheWorkArea)
{
    const QSizeF max(1440, 900), min(1024, 880), size(1440, 900);
    // Scale of the small laptop row: 728 * 0.96 = 698.88 usable height against a maximum of 900,
    // about 0.777. The width would allow 1311.36 / 1440, about 0.911, so the height, being
    // tighter, decides for both sides.
    const double s = 698.88 / 900;
    const struct
    {
        const char *name;
        QSizeF screen;
        double factor;
        // The minimum is not scaled but cut to the new maximum: on the 1200 wide screen the
        // maximum becomes 1200 x 750, so a minimum of 1024 x 880 drops to 1024 x 750.
        QSizeF expMax, expMin, expSize;
    } cases[] = {
        {"fits at 0.96", {1920, 1040}, 0.96, max, min, size},
        {"small laptop", {1366, 728}, 0.96, max * s, {1024, 698.88}, {1440 * s, 698.88}},
        {"narrow only", {1200, 2000}, 1.0, max * (1200.0 / 1440), {1024, 750}, {1200, 750}},
        {"factor below 0.5 clamps to 0.5", {2000, 2000}, 0.1, max * (1000.0 / 1440), {1000, 625}, {1000, 625}},
        {"factor above 1 clamps to 1", {1440, 900}, 3.0, max, min, size},
        {"zero screen keeps the sizes", {0, 0}, 1.0, max, min, size},
    };
    for (const auto &c : cases) {
        const auto r = resolveWindowSizesForScreen(max, min, size, c.screen, c.factor);
        expectSize(r.maximum, c.expMax, "maximum", c.name);
        expectSize(r.minimum, c.expMin, "minimum", c.name);
        expectSize(r.size, c.expSize, "size", c.name);
    }
}

TEST(WindowFitting, SizeIsClampedEvenWhenTheMaximumFits)
{
    // The two sides are clamped on their own: width 2000 comes down to the maximum 1280, height
    // 100 goes up to the minimum 720.
    const auto r = resolveWindowSizesForScreen({1280, 800}, {960, 720}, {2000, 100}, {4000, 4000}, 1.0);
    EXPECT_EQ(r.size, QSizeF(1280, 720));
}

TEST(WindowWorkArea, MovesWithoutResizing)
{
    const QRectF area(0, 0, 1920, 1040);
    const struct
    {
        const char *name;
        QRectF bounds;
        // An empty value means the window stays where it is. In the first row the right edge is
        // 490 + 1440 = 1930, 10 past the area, so x becomes 480; an overhang of 0.4 is tolerated.
        // On a side where the window is too large, the left or top edge takes priority.
        std::optional<QPointF> expected;
    } cases[] = {
        {"10 px too far right", {490, 100, 1440, 900}, QPointF(480, 100)},
        {"0.4 px out stays", {480.4, 100, 1440, 900}, std::nullopt},
        {"inside stays", {10, 10, 800, 600}, std::nullopt},
        {"wider and taller goes to the corner", {300, 300, 2000, 1200}, QPointF(0, 0)},
        {"only wider keeps its top", {300, 100, 2000, 600}, QPointF(0, 100)},
        {"above the area", {100, -50, 800, 600}, QPointF(100, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(positionInsideWorkArea(area, c.bounds), c.expected) << c.name;
    // A work area that does not start at the origin.
    EXPECT_EQ(positionInsideWorkArea(QRectF(1920, 40, 1280, 984), QRectF(0, 0, 800, 600)), QPointF(1920, 40));
    // An empty work area gives no position, even for a window far off to the right.
    EXPECT_EQ(positionInsideWorkArea(QRectF(0, 0, 0, 0), QRectF(5000, 0, 800, 600)), std::nullopt);
}
