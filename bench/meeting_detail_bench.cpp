#include "i18n/message_facility.h"
#include "pages/meeting_detail/meeting_detail_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/meeting_detail/meeting_detail_transcript_tab.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <malloc.h> // the heap in use, for what an open page holds

namespace {

using namespace vexo;

// A finished meeting of n sentences, as the gateway answers its detail.
QCborMap benchDetailAnswer(int sentences, const QString &title)
{
    QCborArray segments;
    for (int i = 0; i < sentences; ++i) {
        QCborMap segment;
        segment.insert(QStringLiteral("segmentId"), QStringLiteral("s%1").arg(i));
        segment.insert(QStringLiteral("text"),
                       QStringLiteral("第 %1 句：我们先看一下这个季度的数字，然后讨论下个月的发布计划。Then the plan.").arg(i));
        segment.insert(QStringLiteral("speakerName"), i % 3 == 0 ? QStringLiteral("王芳") : QStringLiteral("Daniel Brooks"));
        segment.insert(QStringLiteral("startTime"), qint64(i) * 3600);
        segment.insert(QStringLiteral("endTime"), qint64(i) * 3600 + 3400);
        segment.insert(QStringLiteral("marked"), i % 50 == 0);
        segments.append(segment);
    }
    QCborMap detail;
    detail.insert(QStringLiteral("meetingId"), QStringLiteral("m1"));
    detail.insert(QStringLiteral("title"), title);
    detail.insert(QStringLiteral("summaryStatus"), 1);
    detail.insert(QStringLiteral("status"), QStringLiteral("Completed"));
    detail.insert(QStringLiteral("totalDuration"), qint64(sentences) * 3600);
    detail.insert(QStringLiteral("segments"), segments);
    return detail;
}

// The detail page in a shown window, over a holder whose answers the benchmark writes.
struct BenchDetailWindow
{
    MessageFacility texts;
    QTemporaryDir dir;
    std::shared_ptr<MeetingDetailSnapshot> next = std::make_shared<MeetingDetailSnapshot>();
    QWidget window;
    MeetingDetailPage *page = nullptr;

    BenchDetailWindow()
    {
        window.resize(1280, 860);
        new QVBoxLayout(&window);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window.show();
        QCoreApplication::processEvents();
    }

    void answer(const QCborMap &detail) { *next = MeetingDetailSnapshot { json::WireDocument::fromCbor(detail), std::nullopt, false }; }

    // Until the first paint of the loaded page.
    void open()
    {
        auto loader = std::make_shared<MeetingDetailSnapshotLoader>();
        std::shared_ptr<MeetingDetailSnapshot> snapshot = next;
        loader->load = [snapshot](QString) -> QCoro::Task<MeetingDetailSnapshot> { co_return *snapshot; };
        MeetingDetailNotifier::Sources sources;
        sources.meetingId = QStringLiteral("m1");
        sources.loader = loader;
        sources.texts = &texts;
        sources.cache = std::make_unique<LocalDataCache>(dir.path());
        sources.userId = [] { return QStringLiteral("u-1"); };
        sources.isOffline = [] { return false; };
        MeetingDetailPageState::Sources state { QStringLiteral("m1"), std::make_shared<MeetingDetailNotifier>(std::move(sources)),
                                                nullptr, &texts, nullptr };
        MeetingDetailPage::Parts parts;
        parts.state = std::make_unique<MeetingDetailPageState>(std::move(state));
        page = new MeetingDetailPage(std::move(parts), {}, &window);
        window.layout()->addWidget(page);
        page->show();
        page->state().start();
        settle([this] { return !page->state().loading() && page->transcriptView(); });
        page->repaint();
    }

    void close()
    {
        delete page;
        page = nullptr;
        QCoreApplication::processEvents();
    }

    // Runs the loop until done holds and the queued follow-ups ran.
    static void settle(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The heap in use, small and large blocks.
double heapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Opening a meeting of n sentences, until the first paint.
void BM_MeetingDetailOpen(benchmark::State &state)
{
    BenchDetailWindow bench;
    bench.answer(benchDetailAnswer(int(state.range(0)), QStringLiteral("Weekly")));
    for (auto _ : state) {
        bench.open();
        state.PauseTiming();
        bench.close();
        state.ResumeTiming();
    }
    // The longest the window waited, the follow-ups of the first paint included.
    vexo::test::EventLoopGapMeter meter;
    const double heapBefore = heapInUseMiB();
    state.counters["longest_gap_ms"] = double(meter.measure([&] { bench.open(); }, 300));
    // What the open page holds on the heap (its rows, laid-out texts and the meeting's records).
    state.counters["page_heap_mib"] = heapInUseMiB() - heapBefore;
    bench.close();
}
BENCHMARK(BM_MeetingDetailOpen)->Arg(300)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The generating poll answers what the page shows already (300 sentences): nothing to redraw.
void BM_MeetingDetailPollUnchanged(benchmark::State &state)
{
    BenchDetailWindow bench;
    bench.answer(benchDetailAnswer(300, QStringLiteral("Weekly")));
    bench.open();
    // Whatever the answer asks to repaint is painted while the loop settles.
    for (auto _ : state) {
        QCoro::waitFor(bench.page->state().loadDetail(true));
        BenchDetailWindow::settle([] { return true; });
    }
}
BENCHMARK(BM_MeetingDetailPollUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
