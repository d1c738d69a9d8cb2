#include "widgets/calendar/calendar_entry_field_popover.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace vexo;

// The anchor's box in the overlay's coordinates through nested parents; the middle of the
// overlay when there is no box to open against.
TEST(CalendarEntryPopoverPosition, TheAnchorsBoxElseTheMiddleOfTheOverlay)
{
    QWidget overlay;
    overlay.resize(1000, 700);
    auto *panel = new QWidget(&overlay);
    panel->setGeometry(300, 200, 500, 400);
    auto *row = new QWidget(panel);
    row->setGeometry(20, 350, 400, 44);
    auto *hidden = new QWidget(panel);
    hidden->setGeometry(10, 10, 50, 20);
    hidden->hide();
    auto *empty = new QWidget(panel);
    empty->setGeometry(10, 10, 0, 0);
    QWidget elsewhere;
    elsewhere.resize(50, 50);
    overlay.show();
    const QRect middle(400, 270, 200, 160);
    struct Case
    {
        const char *name;
        const QWidget *anchor;
        QRect box;
    };
    const Case cases[] = {
        {"nested row", row, QRect(320, 550, 400, 44)},
        {"no anchor", nullptr, middle},
        {"hidden anchor", hidden, middle},
        {"anchor without a size", empty, middle},
        {"anchor in another window", &elsewhere, middle},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarEntryPopoverPosition(&overlay, c.anchor), c.box) << c.name;
    overlay.resize(640, 480);
    EXPECT_EQ(calendarEntryPopoverPosition(&overlay, nullptr), QRect(220, 160, 200, 160)) << "follows the overlay's size";
}
