/*
 * Times paging through a long conversation by moving the scroll bar directly. Window, theme and
 * list are set up once before the timed loop, and the direction carries over between iterations,
 * so the run sweeps back and forth however many iterations there are.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_message_scroll_area.h"

#include <QCoreApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

using namespace vexo;

// 500 messages, questions and answers of a few lines each, shown in the chat list of an 800 px
// window; each iteration scrolls the list by one viewport and paints the frame it shows.
void BM_ChatListScroll(benchmark::State &state)
{
    QWidget window;
    window.resize(900, 800);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *list = new ChatMessageList({}, &window);
    list->setGeometry(window.rect());
    ChatMessageListInputs inputs;
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 500; ++i) {
        ChatMessage message;
        message.id = QStringLiteral("m%1").arg(i);
        message.role = i % 2 == 0 ? MessageRole::user : MessageRole::assistant;
        // The last message falls 499 * 30 = 14,970 s after the start, about four hours, so no
        // timestamp lies in the future.
        message.createdAt = start.addSecs(i * 30);
        message.text = i % 2 == 0
            ? QStringLiteral("问题 %1：会议纪要怎么整理？").arg(i)
            : QStringLiteral("第 %1 条回答。先列出议题，再写结论和待办。\n\n- 议题\n- 结论\n- 待办").arg(i);
        ChatContentBlock body;
        body.subType = message.role == MessageRole::user ? QString() : QStringLiteral("body");
        body.text = message.text;
        if (message.role == MessageRole::assistant)
            message.blocks = { body };
        inputs.messages.append(message);
    }
    list->setInputs(inputs);
    window.show();
    // Delivers the pending show and layout events before the viewport height is read.
    QCoreApplication::processEvents();
    ChatMessageScrollArea *area = list->scrollArea();
    QScrollBar *bar = area->verticalScrollBar();
    const int page = area->viewport()->height();
    int direction = -1;
    for (auto _ : state) {
        int next = bar->value() + direction * page;
        // Turns round before overshooting: at value 300 with page 800, going up gives -500, so the
        // step becomes 1100.
        if (next < bar->minimum() || next > bar->maximum()) {
            direction = -direction;
            next = bar->value() + direction * page;
        }
        bar->setValue(next);
        // Paints synchronously; update() would only queue a paint, and this loop never processes
        // events.
        area->viewport()->repaint();
    }
    state.counters["extent"] = area->maxExtent();
}
BENCHMARK(BM_ChatListScroll)->Unit(benchmark::kMillisecond);

} // namespace
