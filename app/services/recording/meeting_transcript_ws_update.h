#pragma once

#include "models/meeting_segment.h"
#include "services/meeting/meeting_ws_protocol.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace vexo {

// The live transcript: segments in arrival order and each id's position in the list. Every
// operation that inserts, removes or moves a segment keeps the index exact.
struct MeetingLiveTranscript
{
    QList<MeetingSegment> segments;
    QHash<QString, int> indexById;
};

// Merges the meeting stream's transcript events into the live transcript. Each merge answers
// whether the list changed; packets without an id, ends for unknown ids and redundant packets
// change nothing.
class MeetingTranscriptWsUpdate
{
public:
    // Called with the id of a segment about to be created.
    using ExcludeNew = std::function<void(const QString &segmentId)>;

    static bool applyAsr(const BackMeetingAsrTextData &packet, const ExcludeNew &exclude, MeetingLiveTranscript &t);
    static bool applySegmentComplete(const BackMeetingSegmentCompleteData &packet, const ExcludeNew &exclude,
                                     MeetingLiveTranscript &t);
    static bool removeById(const QString &segmentId, MeetingLiveTranscript &t);
    // Moves the segment to the end when an anchor lies below it; anchors above it shift up by one.
    static bool relocateBelowAnchors(QList<int> &anchors, const QString &segmentId, MeetingLiveTranscript &t);
};

} // namespace vexo
