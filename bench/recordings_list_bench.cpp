/*
 * Measures what the recordings page costs with 2,000 meetings loaded: a silent refresh that
 * renames one row, a language and a theme switch, and opening the consent dialog. A fixture fills
 * the page with generated meetings in a shown window and draws it once; each benchmark builds its
 * own and skips with an error if loading failed. The fixture and its sources share a counter,
 * which the refresh benchmark raises so that the next answer differs from the rows on screen.
 */
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "mock/manual_clock.h"
#include "pages/meetings/recording_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/meetings/recording_list_view.h"
#include "widgets/record/meeting_recording_compliance_dialog.h"

#include <QApplication>
#include <QWindow>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLoadedMeetings = 2000;

// Start times fall as the index grows, by 3,600,000 a step. The index is widened to qint64 first,
// since from 597 on the product no longer fits a 32-bit int.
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

// Page ids start at 1: with a page size of 20, page 2 would hold indexes 20 to 39, and a page past
// the last meeting comes back empty. Index 3 alone takes its title from `round`, so answers from
// two rounds differ in one row.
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

// The recordings page in a shown 2560×1440 window with its 2,000 meetings loaded; `round`
// renames a row.
struct LoadedRecordingPage
{
    explicit LoadedRecordingPage(vexo::RecordingPage::Options options = {})
    {
        vexo::MeetingListFirstPageNotifier::Sources cached;
        cached.loader = std::make_shared<vexo::MeetingFirstPageLoader>();
        // The lambda holds a copy of the shared pointer and reads the number when it runs, so
        // raising `*round` later changes the next answer.
        cached.loader->load = [round = round]() -> QCoro::Task<vexo::MeetingPage> { co_return benchPage(1, *round); };
        cached.cache = std::make_unique<vexo::LocalDataCache>(cacheDir.path());
        cached.userId = [] { return QStringLiteral("u-1"); };
        firstPage = std::make_shared<vexo::MeetingListFirstPageNotifier>(std::move(cached));

        vexo::RecordingPageSources sources;
        sources.fetchMeetings = [round = round](int pageId, int summaryStatus, QString) -> QCoro::Task<vexo::MeetingPage> {
            // Every bench meeting has summaryStatus 1, so a request for status 0 gets a page with
            // none of them.
            if (summaryStatus == 0)
                co_return vexo::MeetingPage{};
            co_return benchPage(pageId, *round);
        };
        sources.firstPage = firstPage;
        sources.clock = &clock;
        sources.userId = [] { return QStringLiteral("u-1"); };

        // The largest window a user can have: the list stands in its scroll area on screen.
        window.resize(2560, 1440);
        auto *layout = new QVBoxLayout(&window);
        vexo::AppLocalizationDelegate().load(messages, vexo::InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
        new vexo::WindowTextsScope(&window, messages);
        new vexo::VexoThemeScope(&window, vexo::VexoTheme::build(vexo::VexoBrightness::light, vexo::VexoThemeStyle::classic, nullptr));
        page = new vexo::RecordingPage(std::move(sources), std::move(options), &window);
        layout->addWidget(page);
        window.show();
        QCoro::waitFor(page->state().loadFirstPage());
        while (page->state().hasMore())
            QCoro::waitFor(page->state().loadPage(page->state().pageId() + 1));
        // The sources answer at once, so nothing above ran the loop: the window is shown on screen
        // and drawn once before anything is measured.
        for (int turn = 0; turn < 500 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        window.repaint();
    }

    // The window may still be unexposed when the constructor's 500 turns of the event loop run
    // out, so the benchmarks that measure frames and restyling test this first.
    [[nodiscard]] bool shown() const { return window.windowHandle() && window.windowHandle()->isExposed(); }

    // An exact match: too few rows and rows loaded twice both count as not loaded.
    [[nodiscard]] bool loaded() const { return page->state().meetings().size() == kLoadedMeetings; }

    QTemporaryDir cacheDir;
    vexo::MessageFacility messages;
    std::shared_ptr<int> round = std::make_shared<int>(0);
    std::shared_ptr<vexo::MeetingListFirstPageNotifier> firstPage;
    vexo::ManualClock clock;
    // Members are destroyed in reverse order, so the window deletes the page while the clock,
    // whose address the page's sources were given, and the cache directory still exist.
    QWidget window;
    vexo::RecordingPage *page = nullptr;
};

// What the list's viewport is asked to paint.
struct PaintedArea : QObject
{
    // Adds up the area of each paint event's region, whose rectangles do not overlap: one of
    // 1000×60 and one of 200×20 add 64,000 pixels. Returning false lets the viewport go on to
    // paint.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }
    qint64 pixels = 0;
};

// A list of 2,000 loaded meetings gets a silent first-page refresh (one row renamed), then the frame
// it asked for is drawn on screen; apart, the whole shown list drawn again (a scroll by a screen, an
// expose).
void BM_RecordingsListUpdate(benchmark::State &state)
{
    LoadedRecordingPage loaded;
    if (!loaded.loaded() || !loaded.shown()) {
        state.SkipWithError("the list did not load or show");
        return;
    }
    QWidget *viewport = loaded.page->listView()->viewport();
    PaintedArea painted;
    // The list's count is a running one, so the rows laid out while loading are taken off at the
    // end.
    const int laidOutBefore = loaded.page->listView()->rowsLaidOut();
    qint64 refreshNs = 0;
    qint64 paintNs = 0;
    qint64 fullPaintNs = 0;
    qint64 framePixels = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        ++*loaded.round;
        clock.start();
        QCoro::waitFor(loaded.firstPage->refreshSilently());
        refreshNs += clock.nsecsElapsed();
        painted.pixels = 0;
        // The filter is in place just for the refresh's own frame; the full repaint below would
        // otherwise be counted as well.
        viewport->installEventFilter(&painted);
        clock.start();
        // The next frame: what the refresh queued runs, then what it left to draw is drawn.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Qt widgets gather update() calls into a posted UpdateRequest; delivering those still
        // waiting puts their painting inside the timed span.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        paintNs += clock.nsecsElapsed();
        viewport->removeEventFilter(&painted);
        framePixels += painted.pixels;
        clock.start();
        viewport->repaint();
        fullPaintNs += clock.nsecsElapsed();
    }
    // The refresh (fetch, cache write, merge, new entries), the frame after it and the whole list's paint apart.
    state.counters["refresh_ms"] = benchmark::Counter(double(refreshNs) / 1e6, benchmark::Counter::kAvgIterations);
    // kAvgIterations divides the sum by the number of passes: 30,000,000 ns over 10 passes shows
    // as 3 ms.
    state.counters["paint_ms"] = benchmark::Counter(double(paintNs) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["update_ms"] = benchmark::Counter(double(refreshNs + paintNs) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["full_paint_ms"] = benchmark::Counter(double(fullPaintNs) / 1e6, benchmark::Counter::kAvgIterations);
    // How much of the viewport the frame after a refresh painted.
    state.counters["painted_share"] = benchmark::Counter(
        double(framePixels) / double(std::max(1, viewport->width() * viewport->height())), benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(loaded.page->listView()->contentHeight());
    // One renamed row a refresh: the list lays out that row alone.
    state.counters["rows_laid_out"] = benchmark::Counter(double(loaded.page->listView()->rowsLaidOut() - laidOutBefore),
                                                         benchmark::Counter::kAvgIterations);
}
// The benchmark's own time covers the refresh, its frame and the full repaint together; the
// counters tell them apart.
BENCHMARK(BM_RecordingsListUpdate)->Unit(benchmark::kMillisecond);

// A live language switch and a theme switch on the shown page of 2,000 meetings: each the event
// loop's longest gap, and the rows it laid out (a screenful is about 15).
void BM_RecordingsListRestyle(benchmark::State &state)
{
    LoadedRecordingPage loaded;
    if (!loaded.loaded() || !loaded.shown()) {
        state.SkipWithError("the list did not load or show");
        return;
    }
    vexo::test::EventLoopGapMeter meter;
    qint64 languageGap = 0, themeGap = 0;
    double languageRows = 0, themeRows = 0;
    bool english = false;
    bool dark = false;
    for (auto _ : state) {
        // The fixture starts in Chinese with the light theme, so the first pass already changes
        // both. Over four passes each language and each theme is switched to twice.
        english = !english;
        dark = !dark;
        int before = loaded.page->listView()->rowsLaidOut();
        languageGap = std::max(languageGap, meter.measure(
            [&] {
                vexo::AppLocalizationDelegate().load(
                    loaded.messages, english ? vexo::InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US"))
                                             : vexo::InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
                // The new texts are loaded into the shared facility before this, so whoever reacts
                // to the notification finds them there.
                vexo::WindowTextsScope::of(&loaded.window)->notifyChanged();
            },
            200));
        languageRows += loaded.page->listView()->rowsLaidOut() - before;
        // Read again so the rows laid out for the language are not charged to the theme.
        before = loaded.page->listView()->rowsLaidOut();
        themeGap = std::max(themeGap, meter.measure(
            [&] {
                vexo::VexoThemeScope::of(&loaded.window)->setTheme(vexo::VexoTheme::build(
                    dark ? vexo::VexoBrightness::dark : vexo::VexoBrightness::light, vexo::VexoThemeStyle::classic, nullptr));
            },
            200));
        themeRows += loaded.page->listView()->rowsLaidOut() - before;
    }
    // The gaps are the longest over all passes, as an average would hide a single long stall; the
    // row counts below are averages.
    state.counters["language_gap_ms"] = double(languageGap);
    state.counters["theme_gap_ms"] = double(themeGap);
    state.counters["language_rows_laid_out"] = benchmark::Counter(languageRows, benchmark::Counter::kAvgIterations);
    state.counters["theme_rows_laid_out"] = benchmark::Counter(themeRows, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecordingsListRestyle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// "New recording" on the page with 2,000 meetings until the consent dialog is drawn in the window;
// then it is dismissed.
void BM_RecordingConsentShown(benchmark::State &state)
{
    vexo::RecordingPage::Options options;
    options.recordingConsent = [](QWidget *page) { return vexo::MeetingRecordingComplianceDialog::show(page, {}); };
    LoadedRecordingPage loaded(std::move(options));
    if (!loaded.loaded()) {
        state.SkipWithError("the list did not load");
        return;
    }
    // Searches the window afresh on each call instead of keeping a pointer, since a route from an
    // earlier pass may be gone. A hidden route counts as closed.
    const auto shownDialog = [&loaded]() -> vexo::VexoDialogRoute * {
        for (vexo::VexoDialogRoute *route : loaded.window.findChildren<vexo::VexoDialogRoute *>())
            if (route->isVisible())
                return route;
        return nullptr;
    };
    for (auto _ : state) {
        QElapsedTimer shown;
        shown.start();
        // Not waited for: the dialog is answered by the click further down, so the loop below just
        // turns events until one is visible.
        loaded.page->startRecording();
        while (!shownDialog())
            QCoreApplication::processEvents();
        loaded.window.repaint();
        // The clock is read after the forced draw and before the button is looked up, so the
        // dismissal stays out of the reported time. The value is in seconds.
        state.SetIterationTime(double(shown.nsecsElapsed()) / 1e9);
        auto *cancel = shownDialog()->findChild<vexo::VexoButton *>(QStringLiteral("meeting-record-compliance-cancel"));
        if (!cancel) {
            state.SkipWithError("no cancel button");
            return;
        }
        const QPointF centre = QRectF(cancel->rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // A press and then a release inside the button make a click. The buttons argument
            // holds what is down after the event: Left for the press, none for the release.
            QMouseEvent press(type, centre, cancel->mapToGlobal(centre), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(cancel, &press);
        }
        // The next pass must start without a dialog, or its wait would end at once on the old one.
        while (shownDialog())
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RecordingConsentShown)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
