#pragma once

#include "models/meeting_segment.h"
#include "services/meeting/meeting_ws_protocol.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace vexo {

// The live transcript: segments in arrival order and each id's position in the list. Every
// operation that inserts, removes or moves a segment keeps the index exact, and everything that
// changes a segment notes where (noteChanged), so the transcript column redraws only from there.
struct MeetingLiveTranscript
{
    static constexpr int kUnchanged = std::numeric_limits<int>::max();

    QList<MeetingSegment> segments;
    QHash<QString, int> indexById;
    // The first position whose segment appeared, changed, moved or went since the transcript
    // column last took its rows; kUnchanged when none did. A new transcript has not been shown at all.
    int changedFrom = 0;
    // The same for the translation tab's column, which takes its rows at other times.
    int translationChangedFrom = 0;

    void noteChanged(int position)
    {
        changedFrom = std::min(changedFrom, std::max(0, position));
        translationChangedFrom = std::min(translationChangedFrom, std::max(0, position));
    }
    [[nodiscard]] int takeChangedFrom() { return std::exchange(changedFrom, kUnchanged); }
    [[nodiscard]] int takeTranslationChangedFrom() { return std::exchange(translationChangedFrom, kUnchanged); }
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
