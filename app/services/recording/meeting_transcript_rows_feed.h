#pragma once

#include "services/recording/meeting_transcript_timeline_store.h"

#include <optional>

namespace vexo {

// Hands the transcript column only the rows that changed since it last took them: a new or
// streaming sentence at the end is a row or two, not the whole meeting. Rows before the first
// changed segment, with their notices and the footer, are the ones the column already has.
// Event-loop thread only.
class MeetingTranscriptRowsFeed
{
public:
    // The rows from the first one that differs from those handed out last time; none when
    // nothing changed. Takes the transcript's change mark.
    [[nodiscard]] std::optional<TranscriptRowsTail> take(const MeetingTranscriptTimelineStore &store,
                                                         const std::optional<TranscriptFooterNotice> &footer,
                                                         bool anchorFooterAtDrop, MeetingLiveTranscript &t);
    // The column lost its rows: the next take hands all of them.
    void reset() { m_handedOut = false; }

private:
    bool m_handedOut = false;
    std::optional<TranscriptFooterNotice> m_footer;
    std::optional<int> m_footerAt;
};

} // namespace vexo
