/*
 * Times building, laying out and painting the translation tab for a generated transcript, with a
 * target language set and with none. Both benchmarks share one helper, which makes the window and
 * the controller once and then opens and closes a fresh tab in each iteration. After the timed
 * loop the same open step runs once more under the gap meter, which gives longest_gap_ms.
 */
#include "services/meeting/meeting_detail_translation_controller.h"
#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/meeting_detail/meeting_translation_tab.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace vexo;

// Sentences start 3600 ms apart and last 3400 ms, so sentence 2 runs from 7200 to 10600 and none
// overlap.
QList<MeetingTranscriptSegment> benchTranslatedMeeting(int sentences)
{
    QList<MeetingTranscriptSegment> segments;
    segments.reserve(sentences);
    for (int i = 0; i < sentences; ++i) {
        MeetingTranscriptSegment segment;
        segment.segmentId = QStringLiteral("s%1").arg(i);
        segment.text = QStringLiteral("第 %1 句：我们先看一下这个季度的数字，然后讨论下个月的发布计划。").arg(i);
        segment.speakerName = i % 3 == 0 ? QStringLiteral("王芳") : QStringLiteral("Daniel Brooks");
        segment.startTime = qint64(i) * 3600;
        segment.endTime = qint64(i) * 3600 + 3400;
        segments.append(segment);
    }
    return segments;
}

// The detail page's translation tab of a meeting of n sentences in the target language given
// (none: no target chosen yet, the transcript beside the languages), built and painted in a
// shown window.
void openTranslationTab(benchmark::State &state, const std::optional<QString> &target)
{
    QWidget window;
    window.resize(1280, 860);
    auto *column = new QVBoxLayout(&window);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    window.show();
    QCoreApplication::processEvents();
    MeetingDetailTranslationController controller(nullptr);
    controller.hydrateFromDetail(QStringLiteral("m1"), benchTranslatedMeeting(int(state.range(0))), QStringLiteral("zh-CN"), target);
    MeetingTranslationTab *tab = nullptr;
    const auto open = [&] {
        tab = new MeetingTranslationTab({ .controller = &controller }, &window);
        column->addWidget(tab);
        tab->show();
        // Handles the events that adding and showing the tab queued, so they count as part of the
        // open.
        QCoreApplication::processEvents();
        // repaint() paints before it returns, while update() would leave the paint to a later
        // turn, outside the timing.
        tab->repaint();
    };
    const auto close = [&] {
        // Deleting the tab also takes it out of the column, so the next open starts from an empty
        // layout.
        delete tab;
        tab = nullptr;
        QCoreApplication::processEvents();
    };
    for (auto _ : state) {
        open();
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
    vexo::test::EventLoopGapMeter meter;
    state.counters["longest_gap_ms"] = double(meter.measure(open, 300));
    // The controller is destroyed before the window, so the tab, which was given its address, has
    // to go first.
    close();
}

void BM_MeetingDetailTranslationTab(benchmark::State &state)
{
    openTranslationTab(state, QStringLiteral("en-US"));
}
BENCHMARK(BM_MeetingDetailTranslationTab)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Before a target language is chosen: the whole transcript beside the ten languages.
void BM_MeetingDetailTranslationPickTab(benchmark::State &state)
{
    openTranslationTab(state, std::nullopt);
}
BENCHMARK(BM_MeetingDetailTranslationPickTab)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
