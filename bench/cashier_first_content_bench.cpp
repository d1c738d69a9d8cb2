#include "i18n/message_facility.h"
#include "network/http_manager.h"
#include "pages/billing/alipay_checkout_dialog.h"
#include "pages/billing/subscription_payment.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_server.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"
#include "widgets/billing/cashier_prewarm.h"
#include "widgets/billing/cashier_view.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A cashier page with visible content and no script, as the payment host answers it.
const QString kCashierHtml = QStringLiteral(
    "<html><body><h1>Cashier</h1><p>Max, yearly: 1499.00</p><button id=\"pay\">pay</button></body></html>");

// Waits on the event loop until fn is true, looking every few milliseconds; false after limitMs.
bool waitFor(const std::function<bool()> &fn, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!fn()) {
        if (clock.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// From asking for the cashier view to the first moment its page shows text, asked of the page
// itself every few milliseconds (the view's own probe looks only every 700 ms).
bool showCashier(QWidget *host, const vexo::CashierNavigationPolicy &policy)
{
    bool loaded = false;
    vexo::CashierView::Hooks hooks;
    hooks.loadFinished = [&loaded](bool ok) { loaded = ok; };
    std::unique_ptr<vexo::CashierView> view = vexo::CashierPrewarm::take(host, policy, std::move(hooks));
    if (!view)
        return false;
    view->widget()->setGeometry(0, 0, 360, 480);
    view->widget()->show();
    view->loadCashierHtml(kCashierHtml);
    bool shown = false;
    bool asked = false;
    return waitFor(
        [&] {
            if (shown)
                return true;
            if (loaded && !asked) {
                asked = true;
                view->runScript(QStringLiteral("document.body ? document.body.innerText.length : 0"),
                                [&](const QVariant &length) {
                                    asked = false;
                                    shown = length.toInt() > 0;
                                });
            }
            return false;
        },
        60000);
}

// arg 0: cold (a new view and its engine page for the checkout); arg 1: warm (the window made one
// ahead while idle: its making is outside the clock, as it happens before the pay click).
void BM_CashierFirstVisibleContent(benchmark::State &state)
{
    const bool warm = state.range(0) == 1;
    const vexo::CashierNavigationPolicy policy;
    {
        // The process's first view starts the engine itself; that is paid once, before either figure.
        QWidget first;
        first.show();
        if (!showCashier(&first, policy)) {
            state.SkipWithError("the cashier plug-in showed nothing");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QWidget>();
        window->resize(900, 760);
        window->show();
        if (warm) {
            vexo::CashierPrewarm::schedule(window.get(), policy, 0);
            if (!waitFor([&] { return vexo::CashierPrewarm::waiting(window.get()) != nullptr; }, 10000)) {
                state.SkipWithError("no view was made ahead");
                return;
            }
            // Idle time before the click: the blank page has loaded in the waiting view.
            QEventLoop idle;
            QTimer::singleShot(500, &idle, &QEventLoop::quit);
            idle.exec();
        }
        state.ResumeTiming();
        if (!showCashier(window.get(), policy)) {
            state.SkipWithError("the cashier page showed nothing");
            return;
        }
    }
}
BENCHMARK(BM_CashierFirstVisibleContent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// True once the checkout over window shows its cashier page with text in it, asked of the page
// itself (the view's own probe looks only every 700 ms).
bool checkoutShowsCashier(QWidget *window)
{
    bool shown = false;
    bool asked = false;
    return waitFor(
        [&] {
            if (shown)
                return true;
            auto *body = window->findChild<vexo::AlipayCheckoutBody *>();
            if (!body || !body->cashierView() || body->cashierCovered() || asked)
                return false;
            asked = true;
            body->cashierView()->runScript(QStringLiteral("document.body ? document.body.innerText.length : 0"),
                                           [&](const QVariant &length) {
                                               asked = false;
                                               shown = length.toInt() > 0;
                                           });
            return false;
        },
        60000);
}

// From the pay click (the payment entry: purchase guard with its status load, the order created at
// the stand-in, the checkout dialog) to the cashier page's first visible text. arg 0: as the app
// does it, the view started when the checkout opens (under a real display; offscreen it is made
// when the order comes); arg 1: a view made ahead while the window was idle.
// A new user per round, so every round creates its first order.
void BM_CashierFromPayClick(benchmark::State &state)
{
    const bool warm = state.range(0) == 1;
    vexo::gateway::GatewayServer server;
    if (!server.listenLocal(0)) {
        state.SkipWithError("cannot listen");
        return;
    }
    QString userId;
    QString token;
    vexo::HttpHooks hooks;
    hooks.headers.languageTag = [] { return QStringLiteral("zh-CN"); };
    hooks.headers.timeZone = [] { return QStringLiteral("Asia/Shanghai"); };
    hooks.headers.userId = [&userId] { return userId; };
    hooks.headers.userToken = [&token] { return token; };
    hooks.headers.appVersion = [] { return QStringLiteral("1.2.3"); };
    vexo::HttpManager http(
        [&server] {
            vexo::HttpConfig config;
            config.baseUrl = server.baseUrl().toString();
            return config;
        },
        hooks);
    vexo::MessageFacility facility;
    const vexo::CashierNavigationPolicy policy(vexo::CashierNavigationPolicy::kPaymentHosts, server.baseUrl());
    {
        // The process's first view starts the engine itself; that is paid once, before either figure.
        QWidget first;
        first.show();
        if (!showCashier(&first, policy)) {
            state.SkipWithError("the cashier plug-in showed nothing");
            return;
        }
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        userId = QStringLiteral("5%1%2").arg(warm ? 1 : 0).arg(++round, 4, 10, QLatin1Char('0'));
        token = server.areaState<vexo::gateway::AccountState>().issueToken(userId, 5);
        http.refreshHeaderCache();
        auto window = std::make_unique<QWidget>();
        new vexo::WindowTextsScope(window.get(), facility);
        window->resize(900, 760);
        window->show();
        vexo::ProviderContainer providers;
        auto repository = std::make_shared<vexo::BillingRepository>(http);
        vexo::BillingRepository *client = repository.get();
        providers.overrideWith(vexo::billingRepositoryProvider, repository);
        providers.overrideWith(vexo::subscriptionStatusProvider, std::make_shared<vexo::SubscriptionStatusNotifier>(
                                                                     [client] { return client->fetchSubscriptionStatus(); }));
        providers.overrideWith(vexo::cashierNavigationPolicyProvider, std::make_shared<vexo::CashierNavigationPolicy>(policy));
        if (warm) {
            vexo::CashierPrewarm::schedule(window.get(), policy, 0);
            if (!waitFor([&] { return vexo::CashierPrewarm::waiting(window.get()) != nullptr; }, 10000)) {
                state.SkipWithError("no view was made ahead");
                return;
            }
            QEventLoop idle;
            QTimer::singleShot(500, &idle, &QEventLoop::quit);
            idle.exec();
        }
        bool ended = false;
        state.ResumeTiming();
        [](QWidget *context, vexo::ProviderContainer &container, bool &done) -> QCoro::Task<> {
            (void)co_await vexo::startSubscriptionPayment(
                context, container,
                {.amountMinor = 5990, .productName = QStringLiteral("Pro"), .skuCode = QStringLiteral("pro-monthly"),
                 .showSuccessTip = false});
            done = true;
        }(window.get(), providers, ended);
        const bool shown = checkoutShowsCashier(window.get());
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the checkout showed no cashier page");
            return;
        }
        for (vexo::VexoDialogRoute *route : window->findChildren<vexo::VexoDialogRoute *>())
            route->close();
        waitFor([&] { return ended; }, 10000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CashierFromPayClick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
