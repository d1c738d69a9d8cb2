#include "network/http_manager.h"
#include "pages/message_center/message_center_list.h"
#include "pages/message_center/message_center_page.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "repository/local_data_cache.h"
#include "services/message_center/message_center_feed.h"
#include "services/message_center/message_center_first_page_notifier.h"
#include "services/push/silent_push_bus.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "tests/support/event_loop_gap_meter.h"
#include "tools/gateway/gateway_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

namespace {

// The most messages a user keeps: the stand-in lists them all.
constexpr int kMessages = 2000;
// A maximised window on a 2560×1440 display, the largest the page is shown at.
constexpr QSize kLargestWindow(2560, 1440);
const QString kUser = QStringLiteral("10001");

// The message center page in a shown window, its feed holding `count` messages from the stand-in
// gateway on loopback.
struct LoadedMessageCenter
{
    explicit LoadedMessageCenter(int count) : count(count)
    {
        if (!server.listenLocal(0))
            return;
        const QString base = server.baseUrl().toString();
        const QString token = server.areaState<vexo::gateway::AccountState>().issueToken(kUser, 5);
        vexo::HttpHooks hooks;
        hooks.headers.userId = [] { return kUser; };
        hooks.headers.userToken = [token] { return token; };
        http = std::make_unique<vexo::HttpManager>([base] { return vexo::HttpConfig{base}; }, hooks);
        http->refreshHeaderCache();
        if (!control(QStringLiteral("items"), QJsonObject{{"userId", kUser}, {"count", count}}))
            return;

        auto service = std::make_shared<vexo::MessageCenterService>(*http);
        providers.overrideWith(vexo::messageCenterServiceProvider, service);
        providers.overrideFactory(vexo::messageCenterFirstPageProvider, [this, service](vexo::ProviderContainer &c) {
            return std::make_shared<vexo::MessageCenterFirstPageNotifier>(
                service, std::make_unique<vexo::LocalDataCache>(cacheDir.path()),
                [&c] { return vexo::messageCenterUserId(c); });
        });
        providers.read(vexo::authStateProvider)->setState({vexo::AuthStatus::signedIn, kUser, std::nullopt});
        feed = std::make_unique<vexo::MessageCenterFeed>(providers);
        // Before the page's own connection: the clock starts when the feed says it changed.
        QObject::connect(feed.get(), &vexo::MessageCenterFeed::changed, [this] {
            if (!changedAt.isValid())
                changedAt.start();
        });

        window.resize(kLargestWindow);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        new vexo::VexoThemeScope(&window, vexo::VexoTheme::build(vexo::VexoBrightness::light,
                                                                 vexo::VexoThemeStyle::classic, nullptr));
        page = new vexo::MessageCenterPage(*feed, {}, &window);
        layout->addWidget(page);
        window.show();
        QCoro::waitFor(feed->load());
        while (feed->state().hasMore() && !feed->state().loadMoreFailed)
            QCoro::waitFor(feed->loadMore());
        settle();
    }

    bool control(const QString &name, const QJsonObject &body)
    {
        vexo::HttpManager client([base = server.baseUrl().toString()] { return vexo::HttpConfig{base}; }, {});
        return QCoro::waitFor(client.post(QStringLiteral("/__control/message-center/") + name,
                                          {.data = QJsonValue(body)}))
            .ok();
    }

    [[nodiscard]] bool loaded() const { return feed && feed->state().items.size() >= count; }

    // Lets the posted layout passes and the page's follow-ups run, then draws what they left to
    // draw, as the window's next frame would (a forced whole repaint would hide what is spared).
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }

    // Seconds from the feed's change (or from now when the step is synchronous) to the repainted list.
    template<typename Step>
    double timed(Step step)
    {
        changedAt.invalidate();
        QElapsedTimer whole;
        whole.start();
        step();
        settle();
        const qint64 ns = changedAt.isValid() ? changedAt.nsecsElapsed() : whole.nsecsElapsed();
        return double(ns) / 1e9;
    }

    int count;
    vexo::gateway::GatewayServer server;
    std::unique_ptr<vexo::HttpManager> http;
    QTemporaryDir cacheDir;
    vexo::ProviderContainer providers;
    std::unique_ptr<vexo::MessageCenterFeed> feed;
    QElapsedTimer changedAt;
    QWidget window;
    vexo::MessageCenterPage *page = nullptr;
};

vexo::SilentPushEvent messagePush(const vexo::MessageCenterItem &item)
{
    vexo::SilentPushEvent push;
    push.messageId = QStringLiteral("push-") + item.messageId;
    push.kind = QStringLiteral("message");
    push.item = item;
    return push;
}

vexo::MessageCenterItem newMessage(int serial)
{
    vexo::MessageCenterItem item;
    item.messageId = QStringLiteral("bench-%1").arg(serial);
    item.type = QStringLiteral("meeting");
    item.title = QStringLiteral("Minutes ready %1").arg(serial);
    item.body = QStringLiteral("The minutes, tasks and highlights are ready.");
    item.createdAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return item;
}

// A new message arrives at the top of the list; then the event loop's longest gap while one more
// arrives.
void BM_MessageCenterNewMessage(benchmark::State &state)
{
    LoadedMessageCenter center(int(state.range(0)));
    if (!center.loaded()) {
        state.SkipWithError("the list did not load");
        return;
    }
    int serial = 0;
    for (auto _ : state) {
        const vexo::MessageCenterItem item = newMessage(++serial);
        state.SetIterationTime(center.timed([&] { center.feed->applyPush(messagePush(item)); }));
    }
    vexo::test::EventLoopGapMeter meter;
    const vexo::MessageCenterItem last = newMessage(++serial);
    state.counters["longest_gap_ms"] = double(meter.measure([&] { center.feed->applyPush(messagePush(last)); }));
}
BENCHMARK(BM_MessageCenterNewMessage)->Arg(kMessages)->UseManualTime()->Unit(benchmark::kMillisecond);

// One message is marked read once the server confirms it; timed from the confirmed change. Then
// the event loop's longest gap while one more is marked.
void BM_MessageCenterMarkRead(benchmark::State &state)
{
    LoadedMessageCenter center(int(state.range(0)));
    if (!center.loaded()) {
        state.SkipWithError("the list did not load");
        return;
    }
    qsizetype next = 0;
    for (auto _ : state) {
        const QList<vexo::MessageCenterItem> &items = center.feed->state().items;
        while (next < items.size() && items[next].isRead())
            ++next;
        if (next == items.size()) {
            state.SkipWithError("no unread message left");
            return;
        }
        const QString id = items[next].messageId;
        bool ok = false;
        state.SetIterationTime(center.timed([&] { ok = QCoro::waitFor(center.feed->markRead(id)); }));
        if (!ok) {
            state.SkipWithError("the server refused the read mark");
            return;
        }
    }
    const QList<vexo::MessageCenterItem> &items = center.feed->state().items;
    while (next < items.size() && items[next].isRead())
        ++next;
    if (next < items.size()) {
        const QString id = items[next].messageId;
        vexo::test::EventLoopGapMeter meter;
        state.counters["longest_gap_ms"] = double(meter.measure([&] { center.feed->markRead(id); }, 300));
    }
}
BENCHMARK(BM_MessageCenterMarkRead)->Arg(kMessages)->UseManualTime()->Unit(benchmark::kMillisecond);

// The server holds one message more than the page shows and the page refreshes: timed from the
// feed's change to the repainted list; rows measured per refresh beside it (the new one and its
// neighbours' headings only, never the 2,000 kept).
void BM_MessageCenterRefreshOneNew(benchmark::State &state)
{
    LoadedMessageCenter center(int(state.range(0)));
    if (!center.loaded()) {
        state.SkipWithError("the list did not load");
        return;
    }
    int serial = 0;
    const int measuredBefore = center.page->list()->rowsMeasured();
    for (auto _ : state) {
        state.PauseTiming();
        const vexo::MessageCenterItem item = newMessage(++serial);
        QJsonObject message;
        message.insert(QStringLiteral("type"), item.type);
        message.insert(QStringLiteral("title"), item.title);
        message.insert(QStringLiteral("body"), item.body.value_or(QString()));
        const bool added = center.control(QStringLiteral("push"), QJsonObject{{"userId", kUser}, {"item", message}});
        state.ResumeTiming();
        if (!added) {
            state.SkipWithError("the stand-in took no new message");
            return;
        }
        state.SetIterationTime(center.timed([&] { QCoro::waitFor(center.feed->refresh()); }));
    }
    state.counters["rows_measured_per_refresh"] =
        double(center.page->list()->rowsMeasured() - measuredBefore) / double(std::max<qint64>(1, serial));
    state.counters["rows"] = double(center.feed->state().items.size());
    vexo::test::EventLoopGapMeter meter;
    QJsonObject last;
    last.insert(QStringLiteral("title"), QStringLiteral("last"));
    center.control(QStringLiteral("push"), QJsonObject{{"userId", kUser}, {"item", last}});
    state.counters["longest_gap_ms"] = double(meter.measure([&] { center.feed->refresh(); }, 300));
}
BENCHMARK(BM_MessageCenterRefreshOneNew)->Arg(kMessages)->UseManualTime()->Unit(benchmark::kMillisecond);

// The newest message is delivered again exactly as shown: nothing on screen changes.
void BM_MessageCenterUnchangedAnswer(benchmark::State &state)
{
    LoadedMessageCenter center(kMessages);
    if (!center.loaded()) {
        state.SkipWithError("the list did not load");
        return;
    }
    const vexo::MessageCenterItem top = center.feed->state().items.first();
    for (auto _ : state)
        state.SetIterationTime(center.timed([&] { center.feed->applyPush(messagePush(top)); }));
}
BENCHMARK(BM_MessageCenterUnchangedAnswer)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
