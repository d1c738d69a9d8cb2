/*
 * Plays short scripts of transcript and tab events against the translation tab's filter, then
 * checks which segments are visible and which were dropped on leaving. Each step goes through the
 * real packet merge, whose callback for new ids reports back to the filter, so list and filter
 * change in step. What is visible depends on a start index taken on the first entry and on ids
 * excluded later.
 */
#include "services/recording/meeting_translation_tab_filter.h"
#include "services/recording/meeting_transcript_ws_update.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {
namespace {

// One step of a recording seen by the filter: live text of a segment ("+id", the segment stays
// open), its completion ("=id", fixed), the translation tab entered (">") or left ("<").
struct TabFilterCase
{
    const char *name;
    std::vector<const char *> steps;
    QStringList translated; // segments the live translation holds a text for
    QStringList visible;
    QStringList removed;
};

class TabFilterScript
{
public:
    explicit TabFilterScript(QStringList translated) : m_translated(std::move(translated)) {}

    // The first character picks the action and the rest is the segment id, which is empty for ">"
    // and "<". Anything not recognised is played as a completion.
    void run(const std::vector<const char *> &steps)
    {
        for (const char *raw : steps) {
            const QString step = QString::fromLatin1(raw);
            const QString id = step.mid(1);
            if (step == QLatin1String(">")) {
                m_shown = true;
                filter.onEnterTab(transcript.segments);
            } else if (step == QLatin1String("<")) {
                m_shown = false;
                // A segment that counts as translated survives leaving. For the others the second
                // callback records the id, in the order the filter reports them.
                filter.onLeaveTab([this](const QString &s) { return m_translated.contains(s); },
                                  [this](const QString &s) { removed.append(s); }, transcript.segments);
            } else if (step.startsWith(QLatin1Char('+'))) {
                BackMeetingAsrTextData packet;
                packet.segmentId = id;
                packet.fixedText = QStringLiteral("text of ") + id;
                packet.tmpText = QStringLiteral("…");
                MeetingTranscriptWsUpdate::applyAsr(packet, exclude(), transcript);
            } else {
                BackMeetingSegmentCompleteData packet;
                packet.segmentId = id;
                packet.text = QStringLiteral("text of ") + id;
                MeetingTranscriptWsUpdate::applySegmentComplete(packet, exclude(), transcript);
            }
        }
    }
    [[nodiscard]] MeetingTranscriptWsUpdate::ExcludeNew exclude()
    {
        // m_shown is read when a new segment arrives, not when the callback is made, so the same
        // callback is right on either tab.
        return [this](const QString &s) { filter.markExcludedIfNeeded(m_shown, s); };
    }
    [[nodiscard]] QStringList visibleIds() const
    {
        QStringList out;
        for (const MeetingSegment &s : filter.visibleSegments(transcript.segments))
            out.append(s.segmentId);
        return out;
    }

    MeetingTranslationTabFilter filter;
    MeetingLiveTranscript transcript;
    QStringList removed;

private:
    QStringList m_translated;
    bool m_shown = false;
};

TEST(MeetingTranslationTabFilterTest, ShowsWhatTheTabSawAndDropsWhatItCouldNotTranslate)
{
    // In the third case "b" is still open on entry, so the start index is 1 and "b" shows while
    // "a" stays out. In the fourth, "a" and "b" are both fixed, the start is 2 and "c" is the
    // first row. In the last case the first entry fixes the start at 1; "c", begun while the tab
    // was left, is kept out by its id and not by a new start, leaving "b" and "d".
    const TabFilterCase cases[] = {
        {"never opened: nothing shown, nothing excluded", {"=a", "+b", "=b"}, {}, {}, {}},
        {"segments before the first entry stay out", {"=a", "=b", ">"}, {}, {}, {}},
        {"the sentence being spoken joins the view", {"=a", "+b", ">", "=b", "+c"}, {}, {"b", "c"}, {}},
        {"an ended last sentence does not join", {"=a", "=b", ">", "+c"}, {}, {"c"}, {}},
        {"sentences begun on the transcript tab stay out",
         {">", "=a", "<", "=b", "=c", ">", "=d"}, {"a"}, {"a", "d"}, {}},
        {"leaving drops the open sentence and the untranslated ones",
         {">", "=a", "=b", "+c", "<"}, {"a"}, {"a"}, {"c", "b"}},
        {"a dropped sentence rejoins when it is spoken on entry",
         {">", "+a", "<", ">", "=a"}, {}, {"a"}, {"a"}},
        {"the start index is fixed by the first entry only",
         {"=a", ">", "=b", "<", "=c", ">", "=d"}, {"b"}, {"b", "d"}, {}},
    };
    for (const TabFilterCase &c : cases) {
        TabFilterScript script(c.translated);
        script.run(c.steps);
        // A dropped segment can be visible again, so the two lists may share an id: in the rejoin
        // case "a" is in both.
        EXPECT_EQ(script.visibleIds(), c.visible) << c.name;
        EXPECT_EQ(script.removed, c.removed) << c.name;
    }
}

TEST(MeetingTranslationTabFilterTest, LeavingCollectsEachSegmentOnceInOrder)
{
    TabFilterScript script({});
    script.run({">", "=a", "+b", "<"});
    // b is both the open last sentence and untranslated: removed once, first.
    EXPECT_EQ(script.removed, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // The tab was entered before any segment existed, so the start is 0 and covers both segments.
    // The empty view comes from the exclusions alone.
    EXPECT_EQ(script.filter.tabStartIndex(), 0);
    EXPECT_TRUE(script.visibleIds().isEmpty());
}

} // namespace
} // namespace vexo
