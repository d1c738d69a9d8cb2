#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/meeting_detail/meeting_detail_transcript_tab.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace std::chrono_literals;

// A wait the window's user would call a freeze. The 50 ms budget of a step is the benchmarks' to
// hold (BM_MeetingDetailOpen reports its longest gap); a test running beside others on a loaded
// machine keeps to what no scheduling noise reaches and every freeze passes: a transcript built as
// widgets waits seconds at this size, one measured whole before its first paint about a second.
constexpr qint64 kLongestStepMs = 250;
// A six-hour meeting.
constexpr int kSegments = 6000;

QList<MeetingTranscriptSegment> sixHours()
{
    QList<MeetingTranscriptSegment> segments;
    segments.reserve(kSegments);
    for (int i = 0; i < kSegments; ++i) {
        MeetingTranscriptSegment segment;
        segment.segmentId = QStringLiteral("s%1").arg(i);
        segment.text = QStringLiteral("第 %1 句：我们先看一下这个季度的数字，然后讨论下个月的发布计划。Then the release plan.").arg(i);
        segment.speakerName = i % 3 == 0 ? QStringLiteral("王芳") : QStringLiteral("Daniel Brooks");
        segment.startTime = i * 3600;
        segment.endTime = i * 3600 + 3400;
        segment.marked = i % 50 == 0;
        segments.append(segment);
    }
    return segments;
}

class MeetingTranscriptLargeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(1100, 800);
        new QVBoxLayout(&window);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The process's first text in these scripts loads their fonts once; the cases measure the
        // list, not that.
        auto *warm = new MeetingDetailTranscriptTab({ .segments = sixHours().mid(0, 3), .duration = 1h }, &window);
        window.layout()->addWidget(warm);
        warm->show();
        warm->viewport()->repaint();
        delete warm;
    }

    QWidget window;
    test::EventLoopGapMeter meter;
};

// The tab of a six-hour meeting opens, scrolls to its end and follows playback there without the
// window waiting: rows are painted, not built as widgets, and measured once per width.
TEST_F(MeetingTranscriptLargeTest, ASixHourTranscriptOpensScrollsAndFollowsWithoutFreezing)
{
    const QList<MeetingTranscriptSegment> segments = sixHours();
    MeetingDetailTranscriptTab *view = nullptr;
    const qint64 opening = meter.measure([&] {
        view = new MeetingDetailTranscriptTab({ .segments = segments, .canPlay = true, .duration = 6h }, &window);
        window.layout()->addWidget(view);
        view->show();
        view->viewport()->repaint();
    });
    EXPECT_LT(opening, kLongestStepMs) << "opening froze the window";
    ASSERT_EQ(view->segmentCount(), kSegments);
    EXPECT_LT(view->findChildren<QWidget *>().size(), 10) << "a widget per row";

    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), kSegments * 40);
    const qint64 scrolling = meter.measure([&] {
        bar->setValue(bar->maximum());
        view->viewport()->repaint();
    });
    EXPECT_LT(scrolling, kLongestStepMs) << "scrolling to the end froze the window";
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end moved away while its rows settled";

    const int target = 3000;
    const qint64 following = meter.measure([&] {
        view->setAudioState({ MeetingAudioPhase::playing, segments.at(target).startTime + 10, 6 * 3600'000, std::nullopt });
        view->viewport()->repaint();
    });
    EXPECT_LT(following, kLongestStepMs) << "following playback froze the window";
    EXPECT_TRUE(view->isRowActive(target));
    EXPECT_FALSE(view->isRowActive(target + 1));
    EXPECT_TRUE(view->rowRect(target).intersects(view->viewport()->rect())) << "the playing row is out of view";
}

// Rows are measured once per width: a repaint measures nothing, a narrower window measures again.
TEST_F(MeetingTranscriptLargeTest, RowsAreMeasuredOncePerWidth)
{
    QList<MeetingTranscriptSegment> segments = sixHours().mid(0, 300);
    auto *view = new MeetingDetailTranscriptTab({ .segments = segments, .duration = 1h }, &window);
    window.layout()->addWidget(view);
    // Rows not on screen are measured while the loop is idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->layoutsMade() >= 300; }, 5000));
    QTest::qWait(20);
    const int shownHeight = view->rowHeight(10);
    const int made = view->layoutsMade();
    view->viewport()->repaint();
    view->verticalScrollBar()->setValue(0);
    view->viewport()->repaint();
    EXPECT_EQ(view->layoutsMade(), made) << "a repaint laid rows out again";
    window.resize(420, 800);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->layoutsMade() - made >= 300; }, 5000));
    QTest::qWait(20);
    EXPECT_GT(view->rowHeight(10), shownHeight) << "a narrower row wraps to more lines";
}

} // namespace
} // namespace vexo
