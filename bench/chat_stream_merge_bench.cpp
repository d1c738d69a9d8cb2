#include "services/chat/chat_stream_manager.h"

#include <QCborArray>

#include <benchmark/benchmark.h>

namespace {

using namespace vexo;

// A reply as the gateway streams it: events of ten characters of body text each, with a thought
// before and a sources item now and then. Every event is merged and the reply's text brought up to
// date; the reply message is rebuilt every publishEvery events (the session does it once per
// redraw; 0 rebuilds it only at the end).
void BM_ChatStreamMerge(benchmark::State &state)
{
    const int events = int(state.range(0));
    const int publishEvery = int(state.range(1));
    const QString piece = QStringLiteral("会议纪要：the. ");
    QList<ChatContentItem> items;
    items.reserve(events);
    for (int i = 0; i < events; ++i) {
        ChatContentItem item;
        item.subType = i == 0 ? QStringLiteral("thought") : QStringLiteral("body");
        item.text = piece;
        item.contentId = QStringLiteral("c-1");
        items.append(item);
        if (i % 500 == 250) {
            ChatContentItem sources;
            sources.type = QStringLiteral("sources");
            sources.subType = QStringLiteral("web");
            sources.extra = QCborMap{{QStringLiteral("sources"), QCborArray{QCborMap{{QStringLiteral("title"), QStringLiteral("s")}}}}};
            items.append(sources);
        }
    }
    for (auto _ : state) {
        ChatStreamManager manager;
        QList<ChatMessage> messages(2);
        messages[1].id = QStringLiteral("ai_1");
        messages[1].role = MessageRole::assistant;
        const std::optional<QString> active = QStringLiteral("ai_1");
        int merged = 0;
        for (const ChatContentItem &item : std::as_const(items)) {
            manager.mergeContentItem(item);
            benchmark::DoNotOptimize(manager.messageText().size());
            if (publishEvery > 0 && ++merged % publishEvery == 0)
                manager.applyBlocks(active, true, messages);
        }
        manager.applyBlocks(active, false, messages);
        benchmark::DoNotOptimize(messages[1].text.size());
    }
    state.SetComplexityN(events);
    state.counters["chars"] = double(events) * double(piece.size());
}
BENCHMARK(BM_ChatStreamMerge)
    ->ArgsProduct({{500, 1000, 2000, 4000}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// The same with the message rebuilt after every event, the most a page could ask for.
BENCHMARK(BM_ChatStreamMerge)->ArgsProduct({{2000}, {1, 25}})->Unit(benchmark::kMillisecond);

} // namespace
