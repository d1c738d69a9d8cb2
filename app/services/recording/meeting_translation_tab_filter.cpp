/*
 * Decides segment by segment what the translation tab shows, from a start position set once and
 * two id sets. Creating a segment, entering the tab and leaving it edit the sets; shows and
 * visibleSegments only read them.
 */
#include "services/recording/meeting_translation_tab_filter.h"

#include <QStringList>

namespace vexo {

void MeetingTranslationTabFilter::markExcludedIfNeeded(bool translationTabShown, const QString &segmentId)
{
    // Before the first opening there is nothing to exclude: the start index set later already
    // leaves those segments out.
    if (m_tabStartIndex && !translationTabShown)
        m_excludedIds.insert(segmentId);
}

void MeetingTranslationTabFilter::onEnterTab(const QList<MeetingSegment> &segments)
{
    if (!m_tabStartIndex)
        m_tabStartIndex = int(segments.size());
    if (!segments.isEmpty() && !segments.last().isComplete) {
        const QString &id = segments.last().segmentId;
        // On the first visit the open sentence lies before the start index, so it needs this entry
        // to show: with 4 segments the start is 4 and this one is at 3.
        m_includedIds.insert(id);
        m_excludedIds.remove(id);
    }
}

void MeetingTranslationTabFilter::onLeaveTab(const HasTranslation &hasTranslation,
                                             const RemoveTranslation &removeTranslation,
                                             const QList<MeetingSegment> &segments)
{
    QStringList collected;
    if (!segments.isEmpty() && !segments.last().isComplete)
        collected.append(segments.last().segmentId);
    for (const MeetingSegment &segment : visibleSegments(segments)) {
        // Without a hasTranslation callback every visible segment is dropped.
        if (!collected.contains(segment.segmentId) && !(hasTranslation && hasTranslation(segment.segmentId)))
            collected.append(segment.segmentId);
    }
    for (const QString &id : std::as_const(collected)) {
        m_includedIds.remove(id);
        m_excludedIds.insert(id);
        if (removeTranslation)
            removeTranslation(id);
    }
}

QList<MeetingSegment> MeetingTranslationTabFilter::visibleSegments(const QList<MeetingSegment> &segments) const
{
    QList<MeetingSegment> shown;
    for (int i = 0; i < segments.size(); ++i) {
        if (shows(i, segments[i]))
            shown.append(segments[i]);
    }
    return shown;
}

bool MeetingTranslationTabFilter::shows(int position, const MeetingSegment &segment) const
{
    // Exclusion wins over both the start index and inclusion, which is why onEnterTab also removes
    // the id from m_excludedIds.
    if (!m_tabStartIndex || m_excludedIds.contains(segment.segmentId))
        return false;
    return position >= *m_tabStartIndex || m_includedIds.contains(segment.segmentId);
}

} // namespace vexo
