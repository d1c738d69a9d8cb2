#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QCoreApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

// A long assistant reply: headings, paragraphs with emphasis, links and formulas, lists, tables
// and code, about 20,000 characters.
QString longChatReply()
{
    QString text;
    for (int i = 0; text.size() < 20000; ++i) {
        text += QStringLiteral("## 第 %1 部分\n\n").arg(i);
        text += QStringLiteral("这是一段**重要**的说明，包含 *强调*、`代码` 和 [链接](https://example.com/%1)，"
                               "以及公式 \\(E = mc^2\\) 与更多文字，用来模拟模型的长回复。\n\n")
                    .arg(i);
        text += QStringLiteral("- 要点一：说明内容\n- 要点二：更多说明\n  - 子要点\n1. 步骤一\n2. 步骤二\n\n");
        text += QStringLiteral("| 名称 | 数值 | 说明 |\n|---|---|---|\n| 甲 | 1 | 第一行<br>换行 |\n| 乙 | 2 | 第二行 |\n\n");
        text += QStringLiteral("```cpp\nint main() { return %1; }\n```\n\n").arg(i);
        text += QStringLiteral("$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$$\n\n");
    }
    return text;
}

void BM_ChatMarkdownStream(benchmark::State &state)
{
    const QString reply = longChatReply();
    constexpr qsizetype chunk = 40;
    const qsizetype base = reply.size() - 2000;
    // A shown window, the view in its scroll area at the chat column's width, following the end as
    // the chat does: every chunk pays for the layout and the paint a user waits for.
    QWidget root;
    root.resize(720, 860);
    new vexo::VexoThemeScope(&root, vexo::VexoTheme::build(vexo::VexoBrightness::light, vexo::VexoThemeStyle::classic, nullptr));
    auto *area = new QScrollArea(&root);
    area->setGeometry(root.rect());
    area->setWidgetResizable(true);
    auto *markdown = new vexo::ChatMarkdown;
    area->setWidget(markdown);
    root.show();
    // The reply so far, laid out and polished before the clock starts: the first timed chunk
    // should not pay for the whole reply's first layout.
    const auto showBase = [&] {
        markdown->setData(reply.left(base));
        markdown->buildPendingBlocks();
        markdown->layout()->activate();
        QCoreApplication::processEvents();
    };
    showBase();
    qsizetype position = base;
    double rebuilt = 0, chunks = 0;
    for (auto _ : state) {
        position += chunk;
        if (position > reply.size()) {
            state.PauseTiming();
            position = base;
            showBase();
            state.ResumeTiming();
            continue;
        }
        markdown->setData(reply.left(position));
        rebuilt += markdown->lastRebuiltBlockCount();
        ++chunks;
        markdown->layout()->activate();
        // Each chunk arrives through the event loop; let it deliver what the rebuild posted.
        QCoreApplication::processEvents();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        area->viewport()->repaint();
        benchmark::DoNotOptimize(markdown->blocks().size());
    }
    state.counters["chars"] = double(reply.size());
    // Block widgets built anew per chunk: the open block (and what it turns into), not the reply.
    state.counters["rebuilt"] = chunks > 0 ? rebuilt / chunks : 0;
}
BENCHMARK(BM_ChatMarkdownStream)->Unit(benchmark::kMillisecond);

} // namespace
