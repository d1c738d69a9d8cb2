#include "services/chat/render/chat_formula_engine.h"
#include "widgets/chat/markdown/chat_formula_images.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

// One formula through the window's formula images, waited for on the event loop.
QImage formulaBenchImage(vexo::ChatFormulaImages &images, const QString &tex, const vexo::ChatFormulaLook &look)
{
    if (std::optional<QImage> kept = images.find(tex, false, look))
        return *kept;
    // The loop sleeps until the answer (or the minute's limit) wakes it: a spinning wait would take
    // the core the formula worker needs.
    std::optional<QImage> drawn;
    QEventLoop loop;
    images.request(tex, false, look, &images, [&](const QImage &image) {
        drawn = image;
        loop.quit();
    });
    if (!drawn) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return drawn.value_or(QImage());
}

// arg 0: a formula never typeset before (MathJax and drawing; the bundle is loaded before the
// clock starts); arg 1: the same formula again (the kept image).
void BM_ChatFormulaRender(benchmark::State &state)
{
    if (!vexo::ChatFormulaEngine::bundleAvailable()) {
        state.SkipWithError("this build has no MathJax bundle");
        return;
    }
    const bool cached = state.range(0) == 1;
    QWidget root;
    vexo::ChatFormulaImages images(&root);
    const vexo::ChatFormulaLook look{.fontPx = 16, .devicePixelRatio = 1, .color = QColor(30, 30, 30)};
    if (formulaBenchImage(images, QStringLiteral("x"), look).isNull()) {
        state.SkipWithError("MathJax did not typeset");
        return;
    }
    const QString cachedFormula = QStringLiteral("\\sum_{k=1}^{n} k^2 = \\frac{n(n+1)(2n+1)}{6}");
    formulaBenchImage(images, cachedFormula, look);
    int index = 0;
    for (auto _ : state) {
        const QString tex = cached ? cachedFormula : QStringLiteral("\\sum_{k=1}^{%1} k^2 = \\frac{n(n+1)(2n+1)}{6}").arg(++index);
        benchmark::DoNotOptimize(formulaBenchImage(images, tex, look).width());
    }
    state.counters["engineRuns"] = images.engine().engineRuns();
}
BENCHMARK(BM_ChatFormulaRender)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
