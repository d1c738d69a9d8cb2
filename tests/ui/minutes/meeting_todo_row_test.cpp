/*
 * Shows a MeetingTodoRow in a real window and checks where its text sits and how it takes new
 * states. The first test grabs the row as an image, finds the first line of text by its pixels and
 * compares the middle of that line with the middle of the checkbox. The second keeps one row and
 * feeds it a list of states, so each case starts from what the case before it left and the order
 * of the table matters.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/minutes/meeting_minutes_task_checkbox.h"
#include "widgets/minutes/meeting_todo_row.h"

#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// A task's first line stands level with its mark: a one-line task in a row taller than its text
// and a task that wraps alike, with and without its assignee.
TEST(MeetingTodoRowLook, TheFirstLineStandsLevelWithTheMark)
{
    const struct
    {
        const char *name;
        QString event;
        QString assignee;
    } cases[] = {
        { "one line", QStringLiteral("Send the roadmap deck"), QString() },
        { "one line with an assignee", QStringLiteral("Send the roadmap deck"), QStringLiteral("Ana") },
        { "wrapped", QStringLiteral("Send the roadmap deck to every team lead and collect their comments before the review on Friday"),
          QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case; it is the parent of the layout, the theme scope and the
        // row, so they go with it, even when an ASSERT leaves the test early.
        QWidget window;
        new QVBoxLayout(&window);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        const MeetingTodoItem item { QStringLiteral("t1"), c.event, c.assignee, QString(), false, 0, false };
        auto *row = new MeetingTodoRow(item, false, false, {}, &window);
        window.layout()->addWidget(row);
        window.resize(320, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage img = row->grab().toImage();
        // The checkbox's place in the row's own coordinates, since the image also starts at the
        // row's corner.
        const QRect mark(row->checkbox()->mapTo(row, QPoint(0, 0)), row->checkbox()->size());
        // The event's ink beside the mark: its first run of rows.
        const QRgb surface = img.pixel(img.width() - 1, 0);
        // Stays -1 until a row of pixels with ink is found.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < img.height(); ++y) {
            bool ink = false;
            // Starts 4 pixels right of the mark so that its edge is not taken for text, and stops
            // at the first pixel whose grey differs from the surface by more than 60.
            for (int x = mark.right() + 4; x < img.width() && !ink; ++x)
                ink = std::abs(qGray(img.pixel(x, y)) - qGray(surface)) > 60;
            // The first inked row sets the top, later ones move the bottom, and the first blank
            // row ends the scan. Ink on rows 12 to 24 with row 25 blank gives 12 and 24, so text
            // further down is not measured.
            if (ink && top < 0)
                top = y;
            if (ink)
                bottom = y;
            else if (top >= 0)
                break;
        }
        // Without ink both ends would still be -1 and the comparison below would mean nothing.
        ASSERT_GE(top, 0) << "no text drawn";
        // Ink from 12 to 24 has its middle at 18, so a mark centred at 20 passes with a difference
        // of 2.
        EXPECT_LE(std::abs((top + bottom) / 2 - mark.center().y()), 3)
            << "first line at " << top << "-" << bottom << ", mark centre " << mark.center().y();
    }
}

// A row that took a new state of its task in place (a mark, a text, an assignee) toggles from that
// state, shows it, and turns its mark off while the change is being sent; another task is not taken.
TEST(MeetingTodoRowInPlace, AMarkTakenInPlaceIsTheOneTheNextTapToggles)
{
    QWidget window;
    new QVBoxLayout(&window);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    const MeetingTodoItem open { QStringLiteral("t1"), QStringLiteral("Send the notes"), QString(), QString(), false, 0, false };
    // Holds the items the row hands to its callback; emptied before each click so that the size
    // counts one case only.
    QList<MeetingTodoItem> taps;
    auto *row = new MeetingTodoRow(open, false, false, [&taps](const MeetingTodoItem &item) { taps.append(item); }, &window);
    window.layout()->addWidget(row);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const struct
    {
        const char *name;
        MeetingTodoItem item;
        bool busy;
        // What canTake must answer; when false, takeState is skipped and the row keeps its
        // previous state.
        bool taken;
        bool done; // the mark shown afterwards
        bool interactive;
        const char *meta = "";
    } cases[] = {
        { "marked done", open.copyWith(true), false, true, true, true },
        { "being sent", open.copyWith(true), true, true, true, false },
        { "open again", open, false, true, false, true },
        { "other text", { QStringLiteral("t1"), QStringLiteral("Send the minutes"), QString(), QString(), true, 0, false }, false, true, true, true },
        { "an assignee", { QStringLiteral("t1"), QStringLiteral("Send the minutes"), QStringLiteral("Ana"), QString(), true, 0, false }, false, true, true, true, "Ana" },
        { "no assignee again", { QStringLiteral("t1"), QStringLiteral("Send the minutes"), QString(), QString(), false, 0, false }, false, true, false, true },
        { "another task", { QStringLiteral("t2"), QStringLiteral("Book the room"), QString(), QString(), true, 0, false }, false, false, false, true },
    };
    for (const auto &c : cases) {
        // The last case has another id, t2, so it is refused and the checks below then expect the
        // open t1 from the case before, although t2 itself is completed.
        ASSERT_EQ(row->canTake(c.item), c.taken) << c.name;
        if (c.taken)
            row->takeState(c.item, c.busy);
        EXPECT_EQ(row->checkbox()->done(), c.done) << c.name;
        EXPECT_EQ(row->checkbox()->isInteractive(), c.interactive) << c.name;
        EXPECT_EQ(row->metaText(), QString::fromUtf8(c.meta)) << c.name;
        QStringList shown;
        // Looks through the whole row, so a label still holding an old assignee would be found as
        // well.
        for (const VexoText *text : row->findChildren<VexoText *>())
            shown << text->text();
        EXPECT_TRUE(shown.contains(row->item().event)) << c.name << ": the row does not show its text";
        EXPECT_EQ(shown.contains(QStringLiteral("Ana")), *c.meta != 0) << c.name;
        taps.clear();
        QTest::mouseClick(row->checkbox(), Qt::LeftButton, {}, row->checkbox()->rect().center());
        if (!c.interactive) {
            EXPECT_TRUE(taps.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(taps.size(), 1) << c.name;
        // The callback gets the item as it stands before the toggle: a tap on a done row reports
        // completed as true.
        EXPECT_EQ(taps.first().completed, c.done) << c.name << ": the tap toggled from another mark";
        EXPECT_EQ(taps.first().event, row->item().event) << c.name;
    }
}

} // namespace
} // namespace vexo
