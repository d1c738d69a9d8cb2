/*
 * Measures the live transcript list on a long meeting: appending a finished sentence, growing the
 * one being spoken, and scrolling by a page. The benchmarks share a window fixture that merges
 * packets into a transcript, asks the feed which rows changed and hands those to the list. A
 * change to the transcript reaches the list only through show(), and each timed step ends in a
 * forced repaint, so the painting is part of the result.
 */
#include "bench/bench_resident_memory.h"
#include "bench/bench_spoken_sentence.h"
#include "services/recording/meeting_transcript_rows_feed.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/record/meeting_transcript_list_view.h"

#include <QCoreApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

using namespace vexo;

// A 6-hour meeting: about 5,000 sentences of a line or two, in Chinese and English.
constexpr int kMeetingSentences = 5000;

// Sentences start 4 seconds apart, written as HH:MM:SS. Index 4999 is second 19996, which gives
// 05:33:16. Even indexes are Chinese and odd ones English, so neighbouring rows differ in script
// and width.
MeetingSegment benchTranscriptSegment(int index)
{
    MeetingSegment segment;
    segment.segmentId = QStringLiteral("seg-%1").arg(index);
    segment.speakerName = index % 3 == 0 ? QStringLiteral("王芳") : QStringLiteral("Daniel Brooks");
    segment.segmentStartTime = QStringLiteral("%1:%2:%3")
                                   .arg(index * 4 / 3600, 2, 10, QLatin1Char('0'))
                                   .arg(index * 4 / 60 % 60, 2, 10, QLatin1Char('0'))
                                   .arg(index * 4 % 60, 2, 10, QLatin1Char('0'));
    segment.fixedText = index % 2 == 0
        ? QStringLiteral("第 %1 句：我们先看一下这个季度的数字，然后讨论下个月的发布计划和需要协调的团队。").arg(index)
        : QStringLiteral("Sentence %1: the rollout depends on the pilot customers, so let's confirm the timeline by Friday.").arg(index);
    segment.isComplete = true;
    return segment;
}

// The speaker's name doubles as the id, so the same name carries the same speakerId in each
// packet.
BackMeetingSegmentCompleteData benchCompletion(const MeetingSegment &segment)
{
    BackMeetingSegmentCompleteData packet;
    packet.segmentId = segment.segmentId;
    packet.text = segment.fixedText;
    packet.speakerId = segment.speakerName;
    packet.speakerName = segment.speakerName;
    packet.segmentStartTime = segment.segmentStartTime;
    return packet;
}

// The record page's path: a merged packet, the rows that changed from the timeline, the list.
struct BenchTranscriptWindow
{
    QWidget window;
    // A child of window, which deletes it.
    MeetingTranscriptListView *list = nullptr;
    MeetingLiveTranscript transcript;
    MeetingTranscriptTimelineStore timeline;
    MeetingTranscriptRowsFeed feed;
    qint64 textBytes = 0;
    long residentGrowthKb = 0;

    BenchTranscriptWindow()
    {
        window.resize(900, 760);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        list = new MeetingTranscriptListView(&window);
        list->setGeometry(window.rect());
        list->setPadding(16, 20, 20);
        window.show();
        QCoreApplication::processEvents();
        // Read before the transcript is filled, so the growth covers the sentences, the rows made
        // from them and the first paint at the bottom.
        const long before = vexo::bench::residentKb();
        reset();
        for (const MeetingSegment &segment : std::as_const(transcript.segments))
            textBytes += (segment.fixedText.size() + segment.speakerName->size()) * 2;
        list->jumpToBottom();
        list->viewport()->repaint();
        residentGrowthKb = vexo::bench::residentKb() - before;
    }

    // The 6-hour meeting again, shown whole.
    void reset()
    {
        // The feed is reset together with the transcript, so that the show() below does not build
        // on what it took from the previous one.
        transcript = {};
        for (int i = 0; i < kMeetingSentences; ++i)
            MeetingTranscriptWsUpdate::applySegmentComplete(benchCompletion(benchTranscriptSegment(i)), {}, transcript);
        feed.reset();
        show();
    }

    void show()
    {
        // When the feed returns nothing the list is left as it is. Otherwise the rows from
        // firstRow on are replaced, and rows before it stay untouched. last() needs a transcript
        // with at least one segment, so fill it before calling show().
        if (std::optional<TranscriptRowsTail> changed = feed.take(timeline, std::nullopt, false, transcript))
            list->replaceRowsFrom(changed->firstRow, std::move(changed->rows), transcript.segments.last().segmentId);
    }
};

// One new sentence at the end of a 6-hour transcript, followed by the repaint that shows it.
void BM_TranscriptAppend(benchmark::State &state)
{
    BenchTranscriptWindow bench;
    int next = kMeetingSentences;
    for (auto _ : state) {
        // Keeps the transcript near its nominal length however many iterations run: at 7000
        // sentences it goes back to 5000. The rebuild is left out of the timing, and next restarts
        // at 5000 so that ids and start times carry on from the last sentence.
        if (bench.transcript.segments.size() >= kMeetingSentences + 2000) {
            state.PauseTiming();
            bench.reset();
            next = kMeetingSentences;
            state.ResumeTiming();
        }
        MeetingTranscriptWsUpdate::applySegmentComplete(benchCompletion(benchTranscriptSegment(next++)), {}, bench.transcript);
        bench.show();
        bench.list->jumpToBottom();
        bench.list->viewport()->repaint();
    }
    // Both figures were taken in the constructor, so sentences appended in the loop do not change
    // them.
    state.counters["text_MB"] = double(bench.textBytes) / (1024.0 * 1024.0);
    state.counters["rss_growth_MB"] = double(bench.residentGrowthKb) / 1024.0;
}
BENCHMARK(BM_TranscriptAppend)->Unit(benchmark::kMillisecond);

// The sentence being spoken at the end of a 6-hour transcript grows by a word, then repaints.
void BM_TranscriptStreamingTail(benchmark::State &state)
{
    BenchTranscriptWindow bench;
    vexo::bench::SpokenSentence spoken;
    // This first growth is untimed and not shown by itself; it reaches the list with the first
    // show() in the loop.
    spoken.grow(bench.transcript);
    for (auto _ : state) {
        spoken.grow(bench.transcript);
        bench.show();
        bench.list->jumpToBottom();
        bench.list->viewport()->repaint();
    }
}
BENCHMARK(BM_TranscriptStreamingTail)->Unit(benchmark::kMillisecond);

// Scrolling the same transcript by one viewport and painting the frame it shows.
void BM_TranscriptScroll(benchmark::State &state)
{
    BenchTranscriptWindow bench;
    QScrollBar *bar = bench.list->verticalScrollBar();
    const int page = bench.list->viewport()->height();
    int direction = -1;
    for (auto _ : state) {
        // The fixture leaves the list at the bottom, so scrolling starts upwards and turns round
        // at either end. With a page of 760, a minimum of 0 and the bar at 500, next is -260; the
        // direction flips and next becomes 1260. Without the turn the bar would stay at its limit
        // and there would be no new rows to paint.
        int next = bar->value() + direction * page;
        if (next < bar->minimum() || next > bar->maximum()) {
            direction = -direction;
            next = bar->value() + direction * page;
        }
        bar->setValue(next);
        bench.list->viewport()->repaint();
    }
    state.counters["extent_px"] = bench.list->contentHeight();
}
BENCHMARK(BM_TranscriptScroll)->Unit(benchmark::kMillisecond);

} // namespace
