/*
 * Builds the tail of the translation tab's rows from the first changed segment on, keeping for
 * each row handed out the transcript position it came from.
 */
#include "services/recording/meeting_translation_tab_rows_feed.h"

#include <algorithm>

namespace vexo {

namespace {

bool hasText(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

} // namespace

std::optional<TranslationTabRowsTail> MeetingTranslationTabRowsFeed::take(const MeetingTranslationTabFilter &filter,
                                                                          MeetingLiveTranscript &t)
{
    int from = t.takeTranslationChangedFrom();
    // After a reset the column is handed its rows even when there are none: it may hold old ones.
    const bool whole = !m_handedOut;
    if (whole) {
        from = 0;
        m_positionOfRow.clear();
    }
    m_handedOut = true;
    if (from == MeetingLiveTranscript::kUnchanged)
        return std::nullopt;
    TranslationTabRowsTail tail;
    // Positions are ascending, so with rows from positions 1, 4 and 6 and from = 4, the first row
    // to replace is row 1 and just position 1 is kept.
    tail.firstRow = int(std::lower_bound(m_positionOfRow.cbegin(), m_positionOfRow.cend(), from) - m_positionOfRow.cbegin());
    // Read before the resize cuts those entries: when rows vanish and none follow, an empty tail
    // must still be handed out so the column can drop them.
    const bool hadRowsThere = whole || tail.firstRow < m_positionOfRow.size();
    m_positionOfRow.resize(tail.firstRow);
    for (int i = from; i < t.segments.size(); ++i) {
        const MeetingSegment &segment = t.segments[i];
        if (filter.shows(i, segment) && (hasText(segment.fixedText) || hasText(segment.tmpText))) {
            tail.rows.append(segment);
            m_positionOfRow.append(i);
        }
    }
    if (tail.rows.isEmpty() && !hadRowsThere)
        return std::nullopt;
    return tail;
}

} // namespace vexo
