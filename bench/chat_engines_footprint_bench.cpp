#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "services/chat/render/chat_formula_engine.h"
#include "tests/support/descendant_processes.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_diagram_renderer.h"
#include "widgets/chat/chat_diagram_view.h"
#include "widgets/chat/markdown/chat_formula_images.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// A reply with a formula and a diagram as a user meets it: a shown window at the largest size, its
// formula images and diagram renderer on the window as the app places them, each engine with the
// release it has in the app. Counters in MiB (this process, and the web engine's helper processes):
// the window idle before the reply, once the reply is drawn, and one minute after it was drawn (a
// few seconds later too, for helpers still ending); "minuteOverIdleMiB" is the whole a minute after,
// helpers included, less the idle window.
static void BM_ChatFormulaDiagramReplyShownMemory(benchmark::State &state)
{
    if (!vexo::ChatFormulaEngine::bundleAvailable() || !vexo::ChatDiagramRenderer::bundleAvailable()) {
        state.SkipWithError("this build has no MathJax or Mermaid bundle");
        return;
    }
    using namespace std::chrono_literals;
    // The reply's body and its flowchart block, each in the widget a reply bubble shows it in.
    const QString body = QStringLiteral(
        "The area under $x^2$ from 0 to 1:\n\n$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n\nBoth are drawn once and kept.\n");
    const QString flowchart = QStringLiteral(
        "graph TD\n  A[Start] --> B{Ready?}\n  B -->|yes| C[Ship]\n  B -->|no| D[Fix]\n  D --> B\n");
    for (auto _ : state) {
        vexo::MessageFacility messages;
        vexo::AppLocalizationDelegate().load(
            messages, vexo::InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
        QWidget window;
        window.resize(2560, 1440);
        new vexo::WindowTextsScope(&window, messages);
        new vexo::VexoThemeScope(&window, vexo::VexoTheme::build(vexo::VexoBrightness::light,
                                                                 vexo::VexoThemeStyle::classic, nullptr));
        new vexo::ChatFormulaImages(&window); // owned by the window, as in the app
        new vexo::ChatDiagramRenderer(&window); // owned by the window
        auto *area = new QScrollArea(&window);
        area->setGeometry(window.rect());
        area->setWidgetResizable(true);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        auto *markdown = new vexo::ChatMarkdown(column);
        layout->addWidget(markdown);
        area->setWidget(column);
        window.show();
        waitUntil([] { return false; }, 2s);
        const double idle = selfResidentMiB();

        markdown->setData(body);
        layout->addWidget(new vexo::ChatDiagramView(flowchart, column));
        layout->addStretch();
        const auto drawnWhole = [&] {
            const auto texts = window.findChildren<vexo::ChatMarkdownTextView *>();
            const auto diagrams = window.findChildren<vexo::ChatDiagramView *>();
            return !texts.isEmpty() && !diagrams.isEmpty()
                   && std::all_of(texts.cbegin(), texts.cend(), [](auto *text) { return text->formulasShownAsSource() == 0; })
                   && std::all_of(diagrams.cbegin(), diagrams.cend(), [](auto *diagram) { return diagram->showsDiagram(); });
        };
        if (!waitUntil(drawnWhole, 60s)) {
            state.SkipWithError("the formula or the diagram was not drawn");
            return;
        }
        window.repaint();
        QElapsedTimer sinceDrawn;
        sinceDrawn.start();
        const double drawn = selfResidentMiB();
        const double helpersDrawn = helpersResidentMiB();
        waitUntil([&] { return sinceDrawn.elapsed() >= 60000; }, 61s);
        const double minute = selfResidentMiB();
        const double helpersMinute = helpersResidentMiB();
        waitUntil([&] { return sinceDrawn.elapsed() >= 65000; }, 6s);
        state.counters["idleMiB"] = idle;
        state.counters["drawnMiB"] = drawn;
        state.counters["helpersDrawnMiB"] = helpersDrawn;
        state.counters["minuteMiB"] = minute;
        state.counters["helpersMinuteMiB"] = helpersMinute;
        state.counters["minuteOverIdleMiB"] = minute + helpersMinute - idle;
        state.counters["after65sMiB"] = selfResidentMiB() + helpersResidentMiB();
    }
}
BENCHMARK(BM_ChatFormulaDiagramReplyShownMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
