#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace vexo;

// A model's long answer: headings, paragraphs, lists, tables and code, at least `size` characters.
QString benchLongReply(qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i) {
        text += QStringLiteral("## 第 %1 部分\n\n").arg(i);
        text += QStringLiteral("这是一段**重要**的说明，包含 *强调*、`代码` 和 [链接](https://example.com/%1)，用来模拟模型的长回复。\n\n").arg(i);
        text += QStringLiteral("- 要点一：说明内容\n- 要点二：更多说明\n1. 步骤一\n2. 步骤二\n\n");
        text += QStringLiteral("| 名称 | 数值 |\n|---|---|\n| 甲 | %1 |\n| 乙 | 2 |\n\n").arg(i);
        text += QStringLiteral("```cpp\nint main() { return %1; }\n```\n\n").arg(i);
    }
    return text;
}

ChatMessage benchMessage(int i, MessageRole role, const QString &text, const QDateTime &at)
{
    ChatMessage message;
    message.id = QStringLiteral("m%1").arg(i);
    message.role = role;
    message.createdAt = at;
    message.text = text;
    if (role == MessageRole::assistant) {
        ChatContentBlock body;
        body.subType = QStringLiteral("body");
        body.text = text;
        message.blocks = { body };
    }
    return message;
}

// A maximised window on a 2560×1440 display, the largest the chat is shown at.
constexpr QSize kLargestWindow(2560, 1440);

// The chat list of a shown window, with the window's texts and theme as the app gives them.
struct BenchChatWindow
{
    MessageFacility messages;
    QWidget window;
    ChatMessageList *list = nullptr;

    BenchChatWindow()
    {
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
        window.resize(kLargestWindow);
        new WindowTextsScope(&window, messages);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        list = new ChatMessageList({}, &window);
        list->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
    }

    void show(const ChatMessageListInputs &inputs)
    {
        list->setInputs(inputs);
        QCoreApplication::processEvents();
        list->scrollArea()->viewport()->repaint();
    }

    // The events the list queued, and a long reply's parse off the UI thread: then the paint.
    void untilShown()
    {
        QCoreApplication::processEvents();
        const auto parsing = [this] {
            const QList<ChatMarkdown *> replies = list->findChildren<ChatMarkdown *>();
            return std::any_of(replies.begin(), replies.end(), [](const ChatMarkdown *m) { return m->isParsing(); });
        };
        while (parsing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        list->scrollArea()->viewport()->repaint();
    }

    // Everything a reply held back laid out, so a timed chunk pays for the chunk only.
    void settle()
    {
        for (ChatMarkdown *markdown : list->findChildren<ChatMarkdown *>())
            markdown->buildPendingBlocks();
        QCoreApplication::processEvents();
        list->scrollArea()->viewport()->repaint();
    }
};

// A reply streaming in 40-character chunks, shown in its scroll area, measured per chunk once it
// holds about `size` characters.
void BM_ChatReplyStreamShown(benchmark::State &state)
{
    const QString reply = benchLongReply(state.range(0));
    constexpr qsizetype chunk = 40;
    const qsizetype base = reply.size() - 2000;
    BenchChatWindow bench;
    const QDateTime at = QDateTime::currentDateTime();
    ChatMessageListInputs inputs;
    inputs.messages = { benchMessage(0, MessageRole::user, QStringLiteral("请详细说明发布计划。"), at),
                        benchMessage(1, MessageRole::assistant, reply.left(base), at) };
    inputs.isGenerating = true;
    inputs.generatingMessageId = QStringLiteral("m1");
    bench.show(inputs);
    bench.settle();
    qsizetype position = base;
    double rebuilt = 0, updated = 0, chunks = 0;
    qint64 longestChunkUs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        position += chunk;
        if (position > reply.size()) {
            state.PauseTiming();
            position = base;
            inputs.messages[1] = benchMessage(1, MessageRole::assistant, reply.left(position), at);
            bench.show(inputs);
            bench.settle();
            state.ResumeTiming();
            continue;
        }
        inputs.messages[1] = benchMessage(1, MessageRole::assistant, reply.left(position), at);
        clock.start();
        bench.show(inputs);
        longestChunkUs = std::max(longestChunkUs, clock.nsecsElapsed() / 1000);
        if (const ChatMarkdown *markdown = bench.list->findChild<ChatMarkdown *>()) {
            rebuilt += markdown->lastRebuiltBlockCount();
            updated += markdown->lastUpdatedBlockCount();
            ++chunks;
        }
    }
    state.counters["chars"] = double(reply.size());
    // Block widgets built anew and brought up to date in place, per chunk.
    state.counters["rebuilt"] = chunks > 0 ? rebuilt / chunks : 0;
    state.counters["updated"] = chunks > 0 ? updated / chunks : 0;
    // The slowest chunk: the longest the window waited for one.
    state.counters["longest_chunk_ms"] = double(longestChunkUs) / 1000;
}
BENCHMARK(BM_ChatReplyStreamShown)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a conversation of n messages whose last answer is a 50 KB reply, until the first paint
// at its end.
void BM_ChatConversationOpen(benchmark::State &state)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    ChatMessageListInputs inputs;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        const QString text = user ? QStringLiteral("问题 %1：会议纪要怎么整理？").arg(i)
            : i == count - 1      ? benchLongReply(50000)
                                  : QStringLiteral("第 %1 条回答。先列出议题，再写结论和待办。\n\n- 议题\n- 结论\n- 待办").arg(i);
        inputs.messages.append(benchMessage(i, user ? MessageRole::user : MessageRole::assistant, text, start.addSecs(i * 30)));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BenchChatWindow>();
        state.ResumeTiming();
        bench->list->setInputs(inputs);
        bench->untilShown();
        state.PauseTiming();
        bench.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    BenchChatWindow bench;
    vexo::test::EventLoopGapMeter meter;
    QElapsedTimer clock;
    qint64 inputsMs = 0, shownMs = 0;
    state.counters["longest_gap_ms"] = double(meter.measure(
        [&] {
            clock.start();
            bench.list->setInputs(inputs);
            inputsMs = clock.restart();
            bench.untilShown();
            shownMs = clock.elapsed();
        },
        300));
    // Where the opening's time goes: the list taking the messages, then until its end is drawn.
    state.counters["inputs_ms"] = double(inputsMs);
    state.counters["then_shown_ms"] = double(shownMs);
}
BENCHMARK(BM_ChatConversationOpen)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
