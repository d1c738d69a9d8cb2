#include "mock/manual_clock.h"
#include "pages/meetings/recording_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/meetings/recording_list_view.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLoadedMeetings = 2000;

vexo::MeetingListItem benchMeeting(int index, const QString &title)
{
    vexo::MeetingListItem item;
    item.meetingId = QStringLiteral("m%1").arg(index);
    item.userId = QStringLiteral("u-1");
    item.title = title;
    item.status = QStringLiteral("Completed");
    item.summaryStatus = 1;
    item.totalDuration = 65'000 + index;
    item.startTime = 1'765'000'000'000 - qint64(index) * 3'600'000;
    return item;
}

vexo::MeetingPage benchPage(int pageId, int round)
{
    vexo::MeetingPage page;
    page.pageId = pageId;
    page.pageSize = vexo::RecordingPageState::kPageSize;
    page.totalCount = kLoadedMeetings;
    for (int i = (pageId - 1) * page.pageSize; i < pageId * page.pageSize && i < kLoadedMeetings; ++i)
        page.items.append(benchMeeting(i, i == 3 ? QStringLiteral("Weekly sync, round %1").arg(round)
                                                 : QStringLiteral("Meeting %1").arg(i)));
    return page;
}

// A list of 2,000 loaded meetings gets a silent first-page refresh (one row renamed) and repaints.
void BM_RecordingsListUpdate(benchmark::State &state)
{
    QTemporaryDir cacheDir;
    auto round = std::make_shared<int>(0);
    vexo::MeetingListFirstPageNotifier::Sources cached;
    cached.loader = std::make_shared<vexo::MeetingFirstPageLoader>();
    cached.loader->load = [round]() -> QCoro::Task<vexo::MeetingPage> { co_return benchPage(1, *round); };
    cached.cache = std::make_unique<vexo::LocalDataCache>(cacheDir.path());
    cached.userId = [] { return QStringLiteral("u-1"); };
    auto firstPage = std::make_shared<vexo::MeetingListFirstPageNotifier>(std::move(cached));

    vexo::ManualClock clock;
    vexo::RecordingPageSources sources;
    sources.fetchMeetings = [round](int pageId, int summaryStatus, QString) -> QCoro::Task<vexo::MeetingPage> {
        if (summaryStatus == 0)
            co_return vexo::MeetingPage{};
        co_return benchPage(pageId, *round);
    };
    sources.firstPage = firstPage;
    sources.clock = &clock;
    sources.userId = [] { return QStringLiteral("u-1"); };

    QWidget window;
    window.resize(1100, 720);
    auto *layout = new QVBoxLayout(&window);
    new vexo::VexoThemeScope(&window, vexo::VexoTheme::build(vexo::VexoBrightness::light, vexo::VexoThemeStyle::classic, nullptr));
    auto *page = new vexo::RecordingPage(std::move(sources), {}, &window);
    layout->addWidget(page);
    window.show();
    QCoro::waitFor(page->state().loadFirstPage());
    while (page->state().hasMore())
        QCoro::waitFor(page->state().loadPage(page->state().pageId() + 1));
    if (page->state().meetings().size() != kLoadedMeetings) {
        state.SkipWithError("the list did not load");
        return;
    }
    for (auto _ : state) {
        ++*round;
        QCoro::waitFor(firstPage->refreshSilently());
        page->listView()->viewport()->repaint();
    }
    benchmark::DoNotOptimize(page->listView()->contentHeight());
}
BENCHMARK(BM_RecordingsListUpdate)->Unit(benchmark::kMillisecond);

} // namespace
