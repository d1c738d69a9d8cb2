/*
 * Checks where a wrapping layout puts fixed-size boxes and what height it reports for a width, in
 * both reading directions. Row builds the boxes in a host that is never shown, and place() runs
 * the layout directly.
 */
#include "pages/dev/design_system_wrap_layout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Boxes of a fixed size in a wrapping row of the given width.
struct Row
{
    QWidget host;
    DsWrapLayout *layout = new DsWrapLayout(10, 6, &host); // owned by host
    QList<QWidget *> boxes;

    Row(std::initializer_list<int> widths, Qt::LayoutDirection direction)
    {
        host.setLayoutDirection(direction);
        for (const int w : widths) {
            auto *box = new QWidget(&host);
            box->setFixedSize(w, 20);
            layout->addWidget(box);
            boxes << box;
        }
    }
    // Takes the height from the layout itself, as a parent honouring height-for-width would.
    void place(int width) { layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width))); }
};

TEST(DsWrapLayoutTest, ItemsWrapWhenTheWidthRunsOut)
{
    struct Case
    {
        const char *name;
        int width;
        QList<QPoint> at;
        int height;
    };
    // Three boxes of 100 and two gaps of 10 need exactly 320. At 319 the third drops to y = 20 + 6
    // = 26, making the height 46.
    const Case cases[] = {
        {"all on one line", 330, {{0, 0}, {110, 0}, {220, 0}}, 20},
        {"exactly full", 320, {{0, 0}, {110, 0}, {220, 0}}, 20},
        {"the third wraps", 319, {{0, 0}, {110, 0}, {0, 26}}, 46},
        {"one a line", 150, {{0, 0}, {0, 26}, {0, 52}}, 72},
    };
    for (const Case &c : cases) {
        Row row({100, 100, 100}, Qt::LeftToRight);
        row.place(c.width);
        for (int i = 0; i < row.boxes.size(); ++i)
            EXPECT_EQ(row.boxes[i]->pos(), c.at[i]) << c.name << " box " << i;
        EXPECT_EQ(row.layout->heightForWidth(c.width), c.height) << c.name;
    }
}

TEST(DsWrapLayoutTest, ARightToLeftWindowStartsEachLineOnTheRight)
{
    // The second box ends 10 left of the first: 100 - 10 - 60 = 30. The third no longer fits in
    // 200.
    Row row({100, 60, 100}, Qt::RightToLeft);
    row.place(200);
    EXPECT_EQ(row.boxes[0]->geometry(), QRect(100, 0, 100, 20));
    EXPECT_EQ(row.boxes[1]->geometry(), QRect(30, 0, 60, 20));
    EXPECT_EQ(row.boxes[2]->geometry(), QRect(100, 26, 100, 20));
}

} // namespace
} // namespace vexo
