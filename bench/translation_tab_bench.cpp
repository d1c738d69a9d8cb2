#include "bench/bench_resident_memory.h"
#include "bench/bench_spoken_sentence.h"
#include "services/recording/meeting_translation_tab_filter.h"
#include "services/recording/meeting_translation_tab_rows_feed.h"
#include "services/recording/meeting_transcript_ws_update.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/record/meeting_live_translation_column.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace vexo;

// A 3-hour meeting on the translation tab: about 2,700 sentences, each with its translation.
constexpr int kTranslatedSentences = 2700;

BackMeetingSegmentCompleteData benchSentence(int index)
{
    BackMeetingSegmentCompleteData packet;
    packet.segmentId = QStringLiteral("seg-%1").arg(index);
    packet.text = QStringLiteral("第 %1 句：我们先看一下这个季度的数字，然后讨论下个月的发布计划。").arg(index);
    packet.speakerId = QStringLiteral("spk-%1").arg(index % 3);
    packet.speakerName = index % 3 == 0 ? QStringLiteral("王芳") : QStringLiteral("Daniel Brooks");
    packet.segmentStartTime = QStringLiteral("%1:%2").arg(index * 4 / 60 % 60, 2, 10, QLatin1Char('0')).arg(index * 4 % 60, 2, 10, QLatin1Char('0'));
    return packet;
}

MeetingTranslationTurnItem benchTranslation(int index)
{
    return MeetingTranslationTurnItem{QStringLiteral("seg-%1").arg(index), QStringLiteral("王芳"), QString(),
                                      QStringLiteral("Sentence %1: first the quarter's numbers, then next month's release plan.").arg(index),
                                      QStringLiteral("en-US"), false};
}

// The record page's translation tab: the live transcript, the tab's filter, the translations and the column.
struct BenchTranslationWindow
{
    QWidget window;
    MeetingLiveTranslationColumn *column = nullptr;
    MeetingLiveTranscript transcript;
    MeetingTranslationTabFilter filter;
    MeetingTranslationTabRowsFeed feed;
    QList<MeetingTranslationTurnItem> items;
    std::optional<int> changedItem;
    bool itemsShown = false;

    BenchTranslationWindow()
    {
        window.resize(1100, 760);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        column = new MeetingLiveTranslationColumn(&window);
        column->setGeometry(window.rect());
        filter.onEnterTab(transcript.segments);
        for (int i = 0; i < kTranslatedSentences; ++i) {
            MeetingTranscriptWsUpdate::applySegmentComplete(benchSentence(i), {}, transcript);
            items.append(benchTranslation(i));
        }
        window.show();
        QCoreApplication::processEvents();
        const long before = vexo::bench::residentKb();
        show();
        column->jumpToBottom();
        column->viewport()->repaint();
        // Only the first window's (run this benchmark alone for it): later ones reuse the memory the
        // earlier ones freed.
        static const long firstGrowthKb = vexo::bench::residentKb() - before;
        residentGrowthKb = firstGrowthKb;
    }
    long residentGrowthKb = 0;

    // As the record page refreshes the tab: the rows that changed, the translations that changed.
    void show()
    {
        MeetingLiveTranslationUpdate update;
        if (std::optional<TranslationTabRowsTail> tail = feed.take(filter, transcript)) {
            update.firstRow = tail->firstRow;
            update.rows = std::move(tail->rows);
        }
        if (changedItem) {
            update.changedItems.insert(items.at(*changedItem).segmentId, items.at(*changedItem));
            changedItem.reset();
        } else if (!itemsShown) {
            update.allItems = true;
            update.items = MeetingLiveTranslationColumn::itemMap(items);
            itemsShown = true;
        }
        update.enabled = true;
        update.currentTurnId = transcript.segments.last().segmentId;
        update.phase = MeetingRecordPhase::recording;
        column->update(std::move(update));
    }
};

// The sentence being spoken at the end of a 3-hour meeting grows by a word; the tab refreshes and repaints.
void BM_TranslationTabStreamingTail(benchmark::State &state)
{
    BenchTranslationWindow bench;
    vexo::bench::SpokenSentence spoken;
    for (auto _ : state) {
        spoken.grow(bench.transcript);
        bench.show();
        bench.column->jumpToBottom();
        bench.column->viewport()->repaint();
    }
    state.counters["rss_growth_MB"] = double(bench.residentGrowthKb) / 1024.0;
}
BENCHMARK(BM_TranslationTabStreamingTail)->Unit(benchmark::kMillisecond);

// A translation arrives for one of the last sentences of a 3-hour meeting; the tab refreshes and repaints.
void BM_TranslationTabNewTranslation(benchmark::State &state)
{
    BenchTranslationWindow bench;
    int round = 0;
    for (auto _ : state) {
        const int changed = kTranslatedSentences - 1 - round % 5;
        bench.items[changed].translatedText = QStringLiteral("Revised translation %1.").arg(++round);
        bench.changedItem = changed;
        bench.show();
        bench.column->viewport()->repaint();
    }
}
BENCHMARK(BM_TranslationTabNewTranslation)->Unit(benchmark::kMillisecond);

} // namespace
