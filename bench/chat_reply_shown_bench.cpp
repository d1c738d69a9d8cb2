#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_selectable_text.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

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
        list->scrollArea()->setPaintsCanvas(true); // as the chat page lays it on its canvas
        // As the chat page, one text selection over the messages: it watches every widget they make.
        new VexoSelectionArea(&window, QStringLiteral("chat-page-selection"));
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

    // A chunk as the event loop handles it: the list takes it, then a few turns of the loop lay
    // out and paint only what the chunk changed (each turn takes the layout requests the one
    // before posted, the last the paint).
    void stream(const ChatMessageListInputs &inputs)
    {
        list->setInputs(inputs);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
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

    // Everything a reply held back laid out, so a timed chunk pays for the chunk only. A grown
    // reply's layout climbs one level of rows a turn, and the list follows the end only once it
    // reaches the top: the turns run until the content stands still, as the reader's window would
    // while they read, else the next timed step pays for a jump of thousands of lines.
    void settle()
    {
        for (ChatMarkdown *markdown : list->findChildren<ChatMarkdown *>())
            markdown->buildPendingBlocks();
        ChatMessageScrollArea *area = list->scrollArea();
        const QScrollBar *bar = area->verticalScrollBar();
        for (int turn = 0; turn < 20; ++turn) {
            const int before = area->contentHeight();
            const int value = bar->value();
            QCoreApplication::processEvents();
            if (turn > 0 && area->contentHeight() == before && bar->value() == value)
                break;
        }
        // Then what a reader meets a moment later: the blocks far from the screen let go again.
        const auto idleWork = [this] {
            const QList<ChatMarkdown *> texts = list->findChildren<ChatMarkdown *>();
            return std::any_of(texts.begin(), texts.end(), [](const ChatMarkdown *m) { return m->hasIdleWork(); });
        };
        QElapsedTimer waited;
        waited.start();
        while (idleWork() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        list->scrollArea()->viewport()->repaint();
    }
};

// What a window paints: the pixels of every paint of the window and of the list's scroll content
// (whichever of them lies under the messages fills the background there).
class PaintedPixels : public QObject
{
public:
    explicit PaintedPixels(std::initializer_list<QWidget *> watched)
    {
        for (QWidget *widget : watched)
            widget->installEventFilter(this);
    }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return QObject::eventFilter(watched, event);
    }
};

// A reply streaming in 40-character chunks, shown in its scroll area, measured per chunk once it
// holds about `size` characters. Each chunk is handled as the event loop handles it (the list
// takes it, the loop lays out and paints what changed). A stream's text only grows (a retry starts
// it over, measured apart), so each run over its last 2,000 characters opens the reply afresh at
// their start, untimed.
void BM_ChatReplyStreamShown(benchmark::State &state)
{
    const QString reply = benchLongReply(state.range(0));
    constexpr qsizetype chunk = 40;
    const qsizetype base = reply.size() - 2000;
    const QDateTime at = QDateTime::currentDateTime();
    ChatMessageListInputs inputs;
    inputs.messages = { benchMessage(0, MessageRole::user, QStringLiteral("请详细说明发布计划。"), at),
                        benchMessage(1, MessageRole::assistant, reply.left(base), at) };
    inputs.isGenerating = true;
    inputs.generatingMessageId = QStringLiteral("m1");
    std::unique_ptr<BenchChatWindow> bench;
    std::unique_ptr<PaintedPixels> painted;
    const auto open = [&] {
        painted.reset();
        bench.reset();
        QCoreApplication::processEvents();
        bench = std::make_unique<BenchChatWindow>();
        inputs.messages[1] = benchMessage(1, MessageRole::assistant, reply.left(base), at);
        bench->show(inputs);
        bench->settle();
        bench->stream(inputs);
        painted = std::make_unique<PaintedPixels>(std::initializer_list<QWidget *>{&bench->window, bench->list->scrollArea()->viewport()});
    };
    open();
    qsizetype position = base;
    double rebuilt = 0, updated = 0, chunks = 0;
    qint64 longestChunkUs = 0, paintedPixels = 0, restartUs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        position += chunk;
        if (position > reply.size()) {
            state.PauseTiming();
            paintedPixels += painted->pixels;
            // A retry's first chunk replaces the long reply on screen with the new one's start:
            // the only way a streamed text gets shorter.
            inputs.messages[1] = benchMessage(1, MessageRole::assistant, reply.left(chunk), at);
            clock.start();
            bench->stream(inputs);
            restartUs = std::max(restartUs, clock.nsecsElapsed() / 1000);
            position = base;
            open();
            state.ResumeTiming();
            continue;
        }
        inputs.messages[1] = benchMessage(1, MessageRole::assistant, reply.left(position), at);
        clock.start();
        bench->stream(inputs);
        const qint64 us = clock.nsecsElapsed() / 1000;
        longestChunkUs = std::max(longestChunkUs, us);
        if (const ChatMarkdown *markdown = bench->list->findChild<ChatMarkdown *>()) {
            rebuilt += markdown->lastRebuiltBlockCount();
            updated += markdown->lastUpdatedBlockCount();
            ++chunks;
        }
    }
    paintedPixels += painted->pixels;
    state.counters["chars"] = double(reply.size());
    // Block widgets built anew and brought up to date in place, per chunk.
    state.counters["rebuilt"] = chunks > 0 ? rebuilt / chunks : 0;
    state.counters["updated"] = chunks > 0 ? updated / chunks : 0;
    // The slowest chunk: the longest the window waited for one.
    state.counters["longest_chunk_ms"] = double(longestChunkUs) / 1000;
    // A retry starting over on the long reply: the chunk that takes it back to its first characters.
    state.counters["restart_ms"] = double(restartUs) / 1000;
    // Pixels painted under the messages per chunk, in thousands (the window is 3,686 thousand).
    state.counters["painted_kpx"] = chunks > 0 ? double(paintedPixels) / chunks / 1000 : 0;
}
BENCHMARK(BM_ChatReplyStreamShown)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps after which a long reply's bubble changes its parts, not only its text, each measured
// by the event loop's longest gap on a shown window: a streamed reply of `size` characters
// finishing, a retry asked for on it (the status row shows over the kept reply), and the retry's
// first content, which starts differently and takes the long reply's place.
void BM_ChatReplyRetryShown(benchmark::State &state)
{
    const QString reply = benchLongReply(state.range(0));
    const QDateTime at = QDateTime::currentDateTime();
    const ChatMessage question = benchMessage(0, MessageRole::user, QStringLiteral("请详细说明发布计划。"), at);
    qint64 finishMs = 0, retryMs = 0, firstContentMs = 0, finishPixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BenchChatWindow>();
        ChatMessageListInputs inputs;
        inputs.messages = {question, benchMessage(1, MessageRole::assistant, reply, at)};
        inputs.isGenerating = true;
        inputs.generatingMessageId = QStringLiteral("m1");
        bench->show(inputs);
        bench->settle();
        vexo::test::EventLoopGapMeter meter;
        state.ResumeTiming();
        inputs.isGenerating = false;
        inputs.generatingMessageId.reset();
        {
            PaintedPixels painted{&bench->window, bench->list->scrollArea()->viewport()};
            finishMs = std::max(finishMs, meter.measure([&] { bench->list->setInputs(inputs); }, 200));
            finishPixels = std::max(finishPixels, painted.pixels);
        }
        // What a finished reply held back is built while the reader looks at it.
        bench->settle();
        inputs.isGenerating = true;
        inputs.generatingMessageId = QStringLiteral("m1");
        inputs.statusText = QStringLiteral("思考中");
        retryMs = std::max(retryMs, meter.measure([&] { bench->list->setInputs(inputs); }, 200));
        bench->settle();
        inputs.statusText.reset();
        inputs.messages[1] = benchMessage(1, MessageRole::assistant, QStringLiteral("重新回答："), at);
        firstContentMs = std::max(firstContentMs, meter.measure([&] { bench->list->setInputs(inputs); }, 300));
        state.PauseTiming();
        bench.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["finish_gap_ms"] = double(finishMs);
    // What the finish painted: the action row and what the move to the end uncovered, the rest
    // of the screen copied.
    state.counters["finish_painted_px"] = double(finishPixels);
    state.counters["retry_gap_ms"] = double(retryMs);
    state.counters["first_content_gap_ms"] = double(firstContentMs);
}
BENCHMARK(BM_ChatReplyRetryShown)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// How far down from the viewport's top the first built message row starts (0 when rows cover the
// top): what a reader sees empty until the rows above are built.
int uncoveredTopOfScreen(ChatMessageList &list)
{
    QWidget *viewport = list.scrollArea()->viewport();
    int top = viewport->height();
    for (QWidget *row : viewport->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (row->inherits("vexo::ChatMessageItem") && !row->isHidden() && row->geometry().bottom() >= 0)
            top = std::min(top, row->y());
    }
    return std::max(0, top);
}

// Opening a conversation of n messages whose last answer is a 50 KB reply, until the first paint
// at its end.
// A conversation of count messages, questions and answers in turn (answer: Markdown taking the
// message's number for %1), the last answer a 50 KB reply.
ChatMessageListInputs benchConversation(int count, const QString &answer)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    ChatMessageListInputs inputs;
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        const QString text = user ? QStringLiteral("问题 %1：会议纪要怎么整理？").arg(i)
            : i == count - 1      ? benchLongReply(50000)
                                  : answer.arg(i);
        inputs.messages.append(benchMessage(i, user ? MessageRole::user : MessageRole::assistant, text, start.addSecs(i * 30)));
    }
    return inputs;
}

void BM_ChatConversationOpen(benchmark::State &state)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    const ChatMessageListInputs inputs = benchConversation(
        int(state.range(0)), QStringLiteral("第 %1 条回答。先列出议题，再写结论和待办。\n\n- 议题\n- 结论\n- 待办"));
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
    // What the open conversation holds once the loop has been idle a while: only what is near the
    // screen should have been built.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    state.counters["bubbles_built"] = double(bench.list->bubbles().size());
    // Deleting the long reply, then leaving the conversation: each a step of its own.
    ChatMessageListInputs shorter = inputs;
    shorter.messages.removeLast();
    bench.settle();
    state.counters["delete_long_reply_gap_ms"]
        = double(meter.measure([&] { bench.list->setInputs(shorter); }, 300));
    bench.list->setInputs(inputs);
    bench.untilShown();
    bench.settle();
    state.counters["leave_gap_ms"] = double(meter.measure([&] { bench.list->setInputs({}); }, 300));
    // Then straight into another conversation whose first page the app holds already: its 20
    // messages take the screen, the step building those at its end.
    bench.list->setInputs(inputs);
    bench.untilShown();
    bench.settle();
    ChatMessageListInputs other;
    for (int i = 0; i < 20; ++i) {
        const bool user = i % 2 == 0;
        other.messages.append(benchMessage(1000 + i, user ? MessageRole::user : MessageRole::assistant,
                                           user ? QStringLiteral("另一个问题 %1：下周的安排？").arg(i)
                                                : QStringLiteral("第 %1 条回答。周一评审，周三发布。\n\n- 评审\n- 发布\n- 复盘").arg(i),
                                           start.addSecs(i * 30)));
    }
    int switchBuilt = 0;
    int uncovered = 0;
    state.counters["switch_gap_ms"] = double(meter.measure(
        [&] {
            bench.list->setInputs(other);
            switchBuilt = int(bench.list->bubbles().size());
            uncovered = uncoveredTopOfScreen(*bench.list);
        },
        300));
    // The rows the switching step built; the others come in the turns after.
    state.counters["switch_rows_built"] = double(switchBuilt);
    // The screen's height the step's rows left empty above them: 0 when the step filled the screen.
    state.counters["switch_uncovered_px"] = double(uncovered);
}
BENCHMARK(BM_ChatConversationOpen)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Select all (Ctrl+A) and copy (Ctrl+C) in an open conversation of n messages whose last answer is a
// 50 KB reply, shown at its end: each the longest gap of the event loop it causes. The copy holds
// every message, the rows never built read from their messages.
void BM_ChatConversationSelectAllCopy(benchmark::State &state)
{
    const ChatMessageListInputs inputs = benchConversation(int(state.range(0)),
        QStringLiteral("第 %1 条回答。先列出议题，再写结论和待办。\n\n- 议题\n- 结论\n- 待办\n\n"
                       "| 项 | 人 |\n|---|---|\n| 纪要 | 甲 |\n\n```\nsum = a + b\n```"));
    BenchChatWindow bench;
    bench.show(inputs);
    bench.untilShown();
    bench.settle();
    QWidget *viewport = bench.list->scrollArea()->viewport();
    QWidget *shown = nullptr;
    for (QWidget *w : viewport->findChildren<QWidget *>()) {
        if (!shown && w->isVisible() && dynamic_cast<VexoSelectableText *>(w))
            shown = w;
    }
    if (!shown) {
        state.SkipWithError("no text shown");
        return;
    }
    const int builtBefore = int(bench.list->bubbles().size());
    const auto press = [shown](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(shown, &event);
    };
    vexo::test::EventLoopGapMeter meter;
    qint64 selectGap = 0, copyGap = 0;
    qsizetype copied = 0;
    for (auto _ : state) {
        selectGap = std::max(selectGap, meter.measure([&] { press(Qt::Key_A); }, 100));
        copyGap = std::max(copyGap, meter.measure([&] { press(Qt::Key_C); }, 100));
        copied = QApplication::clipboard()->text().size();
        state.PauseTiming();
        if (VexoSelectionArea *area = VexoSelectionArea::of(shown))
            area->clearSelection();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["select_all_gap_ms"] = double(selectGap);
    state.counters["copy_gap_ms"] = double(copyGap);
    state.counters["copied_chars"] = double(copied);
    // Rows built for it: none should be.
    state.counters["rows_built_before"] = double(builtBefore);
    state.counters["rows_built_after"] = double(bench.list->bubbles().size());
}
BENCHMARK(BM_ChatConversationSelectAllCopy)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Switching back and forth between two conversations whose first pages of 20 messages the app
// holds already: each switch one step, the longest the event loop waited in it.
void BM_ChatConversationSwitch(benchmark::State &state)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    ChatMessageListInputs conversations[2];
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 20; ++i) {
            const bool user = i % 2 == 0;
            conversations[c].messages.append(benchMessage(c * 1000 + i, user ? MessageRole::user : MessageRole::assistant,
                user ? QStringLiteral("问题 %1：下周的安排？").arg(i)
                     : QStringLiteral("第 %1 条回答。周一评审，周三发布。\n\n- 评审\n- 发布\n- 复盘").arg(i),
                start.addSecs(i * 30)));
        }
    }
    BenchChatWindow bench;
    bench.show(conversations[1]);
    bench.settle();
    vexo::test::EventLoopGapMeter meter;
    qint64 longest = 0, total = 0, switches = 0;
    int next = 0;
    for (auto _ : state) {
        const qint64 gap = meter.measure([&] { bench.list->setInputs(conversations[next]); }, 100);
        longest = std::max(longest, gap);
        total += gap;
        ++switches;
        next = 1 - next;
    }
    state.counters["switch_gap_ms"] = double(longest);
    state.counters["mean_switch_gap_ms"] = switches > 0 ? double(total) / double(switches) : 0;
    // The widgets a built reply's Markdown holds (itself included): each one is made, shown,
    // laid out and deleted again on every switch.
    const QList<ChatMarkdown *> replies = bench.list->findChildren<ChatMarkdown *>();
    qsizetype widgets = 0;
    for (const ChatMarkdown *reply : replies)
        widgets += 1 + reply->findChildren<QWidget *>().size();
    state.counters["widgets_per_reply"] = replies.isEmpty() ? 0 : double(widgets) / double(replies.size());
}
BENCHMARK(BM_ChatConversationSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

namespace {

// A live theme switch and a language switch while a conversation holding a 50 KB reply is open at
// its end: each the longest gap of the event loop it causes.
void BM_ChatReplyRestyleShown(benchmark::State &state)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    ChatMessageListInputs inputs;
    for (int i = 0; i < 20; ++i) {
        const bool user = i % 2 == 0;
        const QString text = user ? QStringLiteral("问题 %1：会议纪要怎么整理？").arg(i)
            : i == 19             ? benchLongReply(int(state.range(0)))
                                  : QStringLiteral("第 %1 条回答。先列出议题，再写结论和待办。").arg(i);
        inputs.messages.append(benchMessage(i, user ? MessageRole::user : MessageRole::assistant, text, start.addSecs(i * 30)));
    }
    qint64 themeGap = 0, languageGap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchChatWindow bench;
        bench.show(inputs);
        bench.untilShown();
        bench.settle();
        vexo::test::EventLoopGapMeter meter;
        state.ResumeTiming();
        themeGap = std::max(themeGap, meter.measure(
            [&] {
                VexoThemeScope::of(&bench.window)->setTheme(
                    VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
            },
            300));
        languageGap = std::max(languageGap, meter.measure(
            [&] {
                AppLocalizationDelegate().load(
                    bench.messages, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
                WindowTextsScope::of(&bench.window)->notifyChanged();
            },
            300));
    }
    state.counters["theme_gap_ms"] = double(themeGap);
    state.counters["language_gap_ms"] = double(languageGap);
}
BENCHMARK(BM_ChatReplyRestyleShown)->Arg(2000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
