#pragma once

#include "services/recording/meeting_transcript_ws_update.h"
#include "services/recording/meeting_translation_tab_filter.h"

#include <QList>

#include <optional>

namespace vexo {

// The translation tab's rows from firstRow on; the rows before it are those handed out before.
struct TranslationTabRowsTail
{
    int firstRow = 0;
    QList<MeetingSegment> rows;
};

// Hands the translation tab's column only the rows that changed since it last took them, so a
// word more in the sentence being spoken does not copy and compare the whole meeting. A row is a
// segment the tab's filter shows and that has text. Event-loop thread only.
class MeetingTranslationTabRowsFeed
{
public:
    // The rows from the first one that may differ from those handed out last time; none when
    // nothing changed. Takes the transcript's translation-tab change mark.
    [[nodiscard]] std::optional<TranslationTabRowsTail> take(const MeetingTranslationTabFilter &filter, MeetingLiveTranscript &t);
    // The filter changed or the column lost its rows: the next take hands all of them.
    void reset() { m_handedOut = false; }

private:
    bool m_handedOut = false;
    // The transcript position of each row handed out.
    QList<int> m_positionOfRow;
};

} // namespace vexo
