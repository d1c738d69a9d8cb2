/*
 * Checks that the spinners of one window are driven by a single frame clock, which runs only while
 * it has subscribers. A spinner joins the clock when it becomes visible and leaves when it is
 * hidden or deleted, so the tests change visibility and then read the subscriber count and running
 * state. Separate windows get separate clocks, and a last test counts paints to show that ticks
 * reach the screen.
 */
#include "overlay_test_support.h"

#include "widgets/base/vexo_frame_clock.h"
#include "widgets/base/vexo_spinner.h"

#include <QTimer>
#include <QVBoxLayout>

#include <vector>

using namespace vexo;

namespace {

class SpinnerClockTest : public test::OverlayWindowTest
{
protected:
    // Timers anywhere below the window that are running now.
    int activeTimers(QWidget &root) const
    {
        int n = 0;
        // findChildren searches the whole tree below root but sees only QTimer objects; timers
        // started with QObject::startTimer are not counted.
        for (QTimer *t : root.findChildren<QTimer *>())
            n += t->isActive() ? 1 : 0;
        return n;
    }
};

TEST_F(SpinnerClockTest, ShownSpinnersShareTheWindowsOneTimer)
{
    auto *box = new QWidget(&window);
    auto *layout = new QVBoxLayout(box); // owned by box
    std::vector<VexoSpinner *> spinners;
    for (int i = 0; i < 6; ++i) {
        spinners.push_back(new VexoSpinner(box));
        layout->addWidget(spinners.back());
    }
    box->show();
    settle();

    VexoFrameClock *clock = VexoFrameClock::existingOf(&window);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->subscriberCount(), 6);
    EXPECT_TRUE(clock->isRunning());
    EXPECT_EQ(activeTimers(window), 1) << "six spinners, one frame timer";
    for (VexoSpinner *s : spinners) {
        EXPECT_TRUE(s->isSpinning());
        EXPECT_TRUE(s->findChildren<QTimer *>().isEmpty());
    }

    // Hiding some keeps the clock for the rest; hiding all stops it.
    spinners[0]->hide();
    spinners[1]->hide();
    // Read without settling first, so a spinner must leave the clock during hide() itself: 6 - 2 =
    // 4.
    EXPECT_EQ(clock->subscriberCount(), 4);
    EXPECT_TRUE(clock->isRunning());
    // The remaining four are hidden through their parent and must unsubscribe just as if hidden
    // directly.
    box->hide();
    EXPECT_EQ(clock->subscriberCount(), 0);
    EXPECT_FALSE(clock->isRunning());
    EXPECT_EQ(activeTimers(window), 0);

    box->show();
    // Qt remembers an explicit hide(), so showing the box brings back only the four spinners that
    // were hidden along with it.
    EXPECT_EQ(clock->subscriberCount(), 4) << "the two hidden ones stay out";
    EXPECT_TRUE(clock->isRunning());
}

TEST_F(SpinnerClockTest, DeletedSpinnersLeaveTheClockAndItStops)
{
    auto *a = new VexoSpinner(&window);
    auto *b = new VexoSpinner(&window);
    a->show();
    b->show();
    VexoFrameClock *clock = VexoFrameClock::existingOf(&window);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->subscriberCount(), 2);
    // The clock outlives its spinners, so a destroyed one must unsubscribe or the clock would go
    // on counting it.
    delete a;
    EXPECT_EQ(clock->subscriberCount(), 1);
    delete b;
    EXPECT_FALSE(clock->isRunning());
}

TEST_F(SpinnerClockTest, EachWindowHasItsOwnClock)
{
    QWidget other;
    // This window is not below the fixture's window, so it needs a theme scope of its own. Both
    // the scope and its spinner are deleted with it.
    new VexoThemeScope(&other, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    auto *here = new VexoSpinner(&window);
    auto *there = new VexoSpinner(&other);
    here->show();
    other.show();
    settle();
    VexoFrameClock *mine = VexoFrameClock::existingOf(&window);
    VexoFrameClock *theirs = VexoFrameClock::existingOf(&other);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    other.hide();
    EXPECT_FALSE(theirs->isRunning());
    EXPECT_TRUE(mine->isRunning());
    EXPECT_TRUE(here->isSpinning());
    EXPECT_FALSE(there->isSpinning());
}

TEST_F(SpinnerClockTest, TheClockRepaintsItsSpinnersEveryFrame)
{
    // A spinner that counts its paints.
    struct CountingSpinner : VexoSpinner
    {
        using VexoSpinner::VexoSpinner;
        int paints = 0;
        void paintEvent(QPaintEvent *e) override
        {
            ++paints;
            VexoSpinner::paintEvent(e);
        }
    };
    auto *s = new CountingSpinner(&window);
    s->show();
    settle();
    // Taken after settling, so the paints caused by showing the spinner do not count.
    const int before = s->paints;
    // Waits eight frame periods but asks for only three paints, since timers can fire late and Qt
    // may merge pending updates.
    QTest::qWait(VexoFrameClock::kFrameMs * 8);
    EXPECT_GE(s->paints - before, 3);
}

} // namespace
