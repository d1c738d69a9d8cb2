/*
 * Turns the transcript's change mark and the footer's state into the tail of rows to redraw,
 * remembering the footer and its place from the previous take.
 */
#include "services/recording/meeting_transcript_rows_feed.h"

#include <algorithm>

namespace vexo {

std::optional<TranscriptRowsTail> MeetingTranscriptRowsFeed::take(const MeetingTranscriptTimelineStore &store,
                                                                  const std::optional<TranscriptFooterNotice> &footer,
                                                                  bool anchorFooterAtDrop, MeetingLiveTranscript &t)
{
    // Taken even when 0 overrides it, so that the old mark does not come back on the next take.
    int from = t.takeChangedFrom();
    if (!m_handedOut)
        from = 0;
    const std::optional<int> footerAt = store.footerPosition(footer.has_value(), anchorFooterAtDrop, int(t.segments.size()));
    if (footer != m_footer || footerAt != m_footerAt) {
        // The footer's row changed or moved: redraw from the earlier of its two places.
        from = std::min({from, m_footerAt.value_or(from), footerAt.value_or(from)});
    }
    m_handedOut = true;
    m_footer = footer;
    m_footerAt = footerAt;
    // kUnchanged is the largest int, so it survives the min above only when neither the segments
    // nor the footer changed.
    if (from == MeetingLiveTranscript::kUnchanged)
        return std::nullopt;
    return store.buildListTail(footer, anchorFooterAtDrop, t.segments, from);
}

} // namespace vexo
