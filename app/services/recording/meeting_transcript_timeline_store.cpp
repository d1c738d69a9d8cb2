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
    m_offlineAnchorIndex = int(segments.size());
}

void MeetingTranscriptTimelineStore::commitRecoveryNotices(const TranscriptFooterNotice &disconnected,
                                                           const TranscriptFooterNotice &restored,
                                                           MeetingLiveTranscript &t)
{
    if (!m_offlineStartedAt || !m_offlineAnchorIndex)
        return;
    const int anchor = *m_offlineAnchorIndex;
    m_notices.append({anchor, 0, disconnected});
    m_notices.append({anchor, 1, restored});
    m_offlineStartedAt.reset();
    m_offlineAnchorIndex.reset();
    const QStringList queued = std::exchange(m_pendingRelocate, {});
    for (const QString &id : queued)
        relocatePreOfflineSegment(id, t);
}

void MeetingTranscriptTimelineStore::onPreOfflineSegmentContinued(const QString &segmentId, MeetingLiveTranscript &t)
{
    if (!m_preOfflineIds.contains(segmentId))
        return;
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
    for (int i = 0; i < m_notices.size(); ++i)
        m_notices[i].segmentIndex = anchors[i];
    return true;
}

QList<TranscriptRow> MeetingTranscriptTimelineStore::buildListModel(const std::optional<TranscriptFooterNotice> &footer,
                                                                    bool anchorFooterAtDrop,
                                                                    const QList<MeetingSegment> &segments) const
{
    const int count = int(segments.size());
    std::optional<int> footerAt;
    if (footer)
        footerAt = anchorFooterAtDrop && hasOpenCycle() && m_offlineAnchorIndex ? *m_offlineAnchorIndex : count;
    QList<AnchoredTranscriptTimelineNotice> sorted = m_notices;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.segmentIndex != b.segmentIndex ? a.segmentIndex < b.segmentIndex : a.order < b.order;
    });
    QList<TranscriptRow> rows;
    auto next = sorted.cbegin();
    for (int i = 0; i <= count; ++i) {
        for (; next != sorted.cend() && next->segmentIndex == i; ++next)
            rows.append(next->notice);
        if (footerAt == i)
            rows.append(*footer);
        if (i < count)
            rows.append(segments[i]);
    }
    return rows;
}

} // namespace vexo
