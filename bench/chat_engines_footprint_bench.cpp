#include "services/chat/render/chat_formula_engine.h"
#include "tests/support/descendant_processes.h"
#include "widgets/chat/chat_diagram_renderer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

// Resident memory in MiB of this process and, separately, of the processes it started (the web
// engine's helpers), read from /proc.
double residentMiB(const QString &pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double helpersResidentMiB()
{
    double total = 0;
    for (const QString &pid : vexo::test::descendantProcesses())
        total += residentMiB(pid);
    return total;
}

double selfResidentMiB()
{
    return residentMiB(QString::number(QCoreApplication::applicationPid()));
}

// Runs the event loop until done() holds or the limit passes, sleeping in between.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

// One reply's worth of heavy rendering: a formula and a diagram, then the idle time after which
// both engines let go. Counters in MiB: this process idle, after drawing, after the release, and
// the web engine's helper processes after drawing and after the release.
static void BM_ChatEnginesFootprint(benchmark::State &state)
{
    if (!vexo::ChatFormulaEngine::bundleAvailable() || !vexo::ChatDiagramRenderer::bundleAvailable()) {
        state.SkipWithError("this build has no MathJax or Mermaid bundle");
        return;
    }
    constexpr std::chrono::milliseconds kIdle{1000};
    constexpr std::chrono::milliseconds kLimit{60000};
    for (auto _ : state) {
        QWidget root;
        vexo::ChatFormulaEngine formulas;
        formulas.setIdleRelease(kIdle);
        auto *diagrams = new vexo::ChatDiagramRenderer(&root); // owned by root
        diagrams->setIdleRelease(kIdle);
        const double idle = selfResidentMiB();
        bool formulaDone = false;
        bool diagramDone = false;
        formulas.typeset(QStringLiteral("\\int_0^1 x^2\\,dx = \\frac{1}{3}"), true, &root,
                         [&](const vexo::ChatFormulaSvg &) { formulaDone = true; });
        diagrams->render(QStringLiteral("graph TD\n  A[Start] --> B{Ready?}\n  B -->|yes| C[Ship]"), false, 1, &root,
                         [&](const vexo::ChatDiagramDrawing &) { diagramDone = true; });
        if (!waitUntil([&] { return formulaDone && diagramDone; }, kLimit)) {
            state.SkipWithError("the formula or the diagram was not drawn");
            return;
        }
        const double drawn = selfResidentMiB();
        const double helpersDrawn = helpersResidentMiB();
        waitUntil([&] { return !formulas.hasWorker() && !diagrams->hasPage(); }, kLimit);
        // The helpers end a moment after their page.
        waitUntil([] { return false; }, std::chrono::milliseconds(1500));
        state.counters["idleMiB"] = idle;
        state.counters["drawnMiB"] = drawn;
        state.counters["releasedMiB"] = selfResidentMiB();
        state.counters["helpersDrawnMiB"] = helpersDrawn;
        state.counters["helpersReleasedMiB"] = helpersResidentMiB();
    }
}
BENCHMARK(BM_ChatEnginesFootprint)->Iterations(1)->Unit(benchmark::kMillisecond);
