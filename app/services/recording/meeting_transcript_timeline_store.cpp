/*
 * Keeps the notices of network drops at segment positions and merges them with the segments into
 * rows. A drop is opened by beginOfflineCycle and closed by commitRecoveryNotices, which turns the
 * remembered position into two anchored notices. Sentences from before the drop that go on are
 * moved below the notices at once when that is possible, or queued until the commit. Moving one
 * shifts anchors, so the segment list and m_notices must change together.
 */
#include "services/recording/meeting_transcript_timeline_store.h"

#include <algorithm>

namespace vexo {

void MeetingTranscriptTimelineStore::markSegmentsAtOfflineStart(const QList<MeetingSegment> &segments)
{
    m_preOfflineIds.clear();
    for (const MeetingSegment &s : segments)
        m_preOfflineIds.insert(s.segmentId);
    m_pendingRelocate.clear();
}

void MeetingTranscriptTimelineStore::beginOfflineCycle(qint64 nowMs, const QList<MeetingSegment> &segments)
{
    m_offlineStartedAt = nowMs;
    // The count is the position the next new segment will take, so the notices will stand between
    // the old segments and the new ones.
    m_offlineAnchorIndex = int(segments.size());
}

void MeetingTranscriptTimelineStore::commitRecoveryNotices(const TranscriptFooterNotice &disconnected,
                                                           const TranscriptFooterNotice &restored,
                                                           MeetingLiveTranscript &t)
{
    if (!m_offlineStartedAt || !m_offlineAnchorIndex)
        return;
    const int anchor = *m_offlineAnchorIndex;
    t.noteChanged(anchor);
    m_notices.append({anchor, 0, disconnected});
    m_notices.append({anchor, 1, restored});
    m_offlineStartedAt.reset();
    m_offlineAnchorIndex.reset();
    // Runs after the notices are appended, because relocatePreOfflineSegment refuses while there
    // are none; the queue is emptied first.
    const QStringList queued = std::exchange(m_pendingRelocate, {});
    for (const QString &id : queued)
        relocatePreOfflineSegment(id, t);
}

void MeetingTranscriptTimelineStore::onPreOfflineSegmentContinued(const QString &segmentId, MeetingLiveTranscript &t)
{
    if (!m_preOfflineIds.contains(segmentId))
        return;
    // While a cycle is open this succeeds only when an earlier cycle left a notice below the
    // segment.
    if (relocatePreOfflineSegment(segmentId, t)) {
        m_pendingRelocate.removeAll(segmentId);
        return;
    }
    if (hasOpenCycle() && !m_pendingRelocate.contains(segmentId))
        m_pendingRelocate.append(segmentId);
}

bool MeetingTranscriptTimelineStore::relocatePreOfflineSegment(const QString &segmentId, MeetingLiveTranscript &t)
{
    if (!m_preOfflineIds.contains(segmentId) || m_notices.isEmpty())
        return false;
    QList<int> anchors;
    anchors.reserve(m_notices.size());
    for (const AnchoredTranscriptTimelineNotice &n : m_notices)
        anchors.append(n.segmentIndex);
    if (!MeetingTranscriptWsUpdate::relocateBelowAnchors(anchors, segmentId, t))
        return false;
    // relocateBelowAnchors changes the values but not their order, so entry i still belongs to
    // notice i.
    for (int i = 0; i < m_notices.size(); ++i)
        m_notices[i].segmentIndex = anchors[i];
    return true;
}

std::optional<int> MeetingTranscriptTimelineStore::footerPosition(bool hasFooter, bool anchorFooterAtDrop,
                                                                  int segmentCount) const
{
    if (!hasFooter)
        return std::nullopt;
    return anchorFooterAtDrop && hasOpenCycle() && m_offlineAnchorIndex ? *m_offlineAnchorIndex : segmentCount;
}

QList<TranscriptRow> MeetingTranscriptTimelineStore::buildListModel(const std::optional<TranscriptFooterNotice> &footer,
                                                                    bool anchorFooterAtDrop,
                                                                    const QList<MeetingSegment> &segments) const
{
    return buildListTail(footer, anchorFooterAtDrop, segments, 0).rows;
}

TranscriptRowsTail MeetingTranscriptTimelineStore::buildListTail(const std::optional<TranscriptFooterNotice> &footer,
                                                                 bool anchorFooterAtDrop,
                                                                 const QList<MeetingSegment> &segments,
                                                                 int fromSegment) const
{
    const int count = int(segments.size());
    const int from = std::clamp(fromSegment, 0, count);
    const std::optional<int> footerAt = footerPosition(footer.has_value(), anchorFooterAtDrop, count);
    QList<const AnchoredTranscriptTimelineNotice *> sorted;
    // firstRow counts what comes before from: its segments, the notices anchored above and perhaps
    // the footer. With 5 segments, from = 3 and two notices at 2, it is 3 + 2 = 5, and the rows
    // are segments 3 and 4, then a footer at 5.
    TranscriptRowsTail tail{from, {}};
    for (const AnchoredTranscriptTimelineNotice &n : m_notices) {
        if (n.segmentIndex >= from)
            sorted.append(&n);
        else
            ++tail.firstRow;
    }
    if (footerAt && *footerAt < from)
        ++tail.firstRow;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto *a, const auto *b) {
        return a->segmentIndex != b->segmentIndex ? a->segmentIndex < b->segmentIndex : a->order < b->order;
    });
    tail.rows.reserve(count - from + sorted.size() + 1);
    auto next = sorted.cbegin();
    // The extra step at count places the notices and footer that stand after the last segment; at
    // one position the order is notices, footer, segment.
    for (int i = from; i <= count; ++i) {
        for (; next != sorted.cend() && (*next)->segmentIndex == i; ++next)
            tail.rows.append((*next)->notice);
        if (footerAt == i)
            tail.rows.append(*footer);
        if (i < count)
            tail.rows.append(segments[i]);
    }
    return tail;
}

} // namespace vexo
