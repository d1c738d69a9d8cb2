#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QCoreApplication>
#include <QLayout>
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
    QWidget root;
    new vexo::VexoThemeScope(&root);
    auto *markdown = new vexo::ChatMarkdown(&root);
    markdown->resize(640, 100);
    // The reply so far, laid out and polished before the clock starts: the first timed chunk
    // should not pay for the whole reply's first layout.
    const auto showBase = [&] {
        markdown->setData(reply.left(base));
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
        benchmark::DoNotOptimize(markdown->blocks().size());
    }
    state.counters["chars"] = double(reply.size());
    // Block widgets built anew per chunk: the open block (and what it turns into), not the reply.
    state.counters["rebuilt"] = chunks > 0 ? rebuilt / chunks : 0;
}
BENCHMARK(BM_ChatMarkdownStream)->Unit(benchmark::kMillisecond);

} // namespace
