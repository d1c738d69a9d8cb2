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

} // namespace
