#pragma once

#include "services/recording/meeting_transcript_ws_update.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace vexo {

// A notice row of the transcript.
struct TranscriptFooterNotice
{
    QString text;
    QString iconAsset;
    bool positive = false;
    friend bool operator==(const TranscriptFooterNotice &, const TranscriptFooterNotice &) = default;
};

struct AnchoredTranscriptTimelineNotice
{
    int segmentIndex = 0; // stands before the segment at this position
    int order = 0;        // 0 lost, 1 restored
    TranscriptFooterNotice notice;
};

using TranscriptRow = std::variant<TranscriptFooterNotice, MeetingSegment>;

// The rows of the transcript from firstRow to the end.
struct TranscriptRowsTail
{
    int firstRow = 0;
    QList<TranscriptRow> rows;
};

// Network-drop cycles of a live transcript: the lost and restored notices anchored where the
// drop happened, a sentence that began before the drop and went on after it moved below them,
// and the rows the transcript column draws. Event-loop thread only.
class MeetingTranscriptTimelineStore
{
public:
    void markSegmentsAtOfflineStart(const QList<MeetingSegment> &segments);
    void beginOfflineCycle(qint64 nowMs, const QList<MeetingSegment> &segments);
    [[nodiscard]] bool hasOpenCycle() const { return m_offlineStartedAt.has_value() || m_offlineAnchorIndex.has_value(); }
    [[nodiscard]] std::optional<qint64> offlineStartedAt() const { return m_offlineStartedAt; }
    void commitRecoveryNotices(const TranscriptFooterNotice &disconnected, const TranscriptFooterNotice &restored,
                               MeetingLiveTranscript &t);
    void onPreOfflineSegmentContinued(const QString &segmentId, MeetingLiveTranscript &t);
    bool relocatePreOfflineSegment(const QString &segmentId, MeetingLiveTranscript &t);
    [[nodiscard]] QList<TranscriptRow> buildListModel(const std::optional<TranscriptFooterNotice> &footer,
                                                      bool anchorFooterAtDrop,
                                                      const QList<MeetingSegment> &segments) const;
    // The rows of buildListModel from the first one that stands at or after the segment at
    // fromSegment: the notices anchored there or later, the footer when it stands there or later,
    // and the segments from there on. What comes before is the same as in the whole list.
    [[nodiscard]] TranscriptRowsTail buildListTail(const std::optional<TranscriptFooterNotice> &footer,
                                                   bool anchorFooterAtDrop, const QList<MeetingSegment> &segments,
                                                   int fromSegment) const;
    // The segment position the footer stands before (the count: after the last); none without one.
    [[nodiscard]] std::optional<int> footerPosition(bool hasFooter, bool anchorFooterAtDrop, int segmentCount) const;
    [[nodiscard]] const QList<AnchoredTranscriptTimelineNotice> &notices() const { return m_notices; }

private:
    std::optional<qint64> m_offlineStartedAt;
    std::optional<int> m_offlineAnchorIndex;
    QSet<QString> m_preOfflineIds;
    QStringList m_pendingRelocate; // insertion order, no duplicates
    QList<AnchoredTranscriptTimelineNotice> m_notices;
};

} // namespace vexo
