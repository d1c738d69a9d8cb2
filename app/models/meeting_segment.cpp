/*
 * Settles what is still open in a live transcript: speaker names being waited for and streaming
 * text. Both functions change the list in place and return the lowest changed index.
 */
#include "models/meeting_segment.h"

#include <utility>

namespace vexo {

int markRecognizingSpeakersUnresolved(QList<MeetingSegment> &segments)
{
    int first = int(segments.size());
    for (int i = 0; i < segments.size(); ++i) {
        // Reading through as_const keeps a shared QList from detaching, so a pass that changes
        // nothing copies nothing.
        const MeetingSegment &segment = std::as_const(segments)[i];
        if (segment.speakerUnresolved || segment.hasSpeakerDisplayName())
            continue;
        segments[i].speakerUnresolved = true;
        first = std::min(first, i);
    }
    return first;
}

int mergeStreamingTailIntoFixed(QList<MeetingSegment> &segments)
{
    int first = int(segments.size());
    for (int i = 0; i < segments.size(); ++i) {
        if (std::as_const(segments)[i].isComplete || std::as_const(segments)[i].tmpText.isEmpty())
            continue;
        MeetingSegment &segment = segments[i];
        segment.fixedText += segment.tmpText;
        segment.tmpText.clear();
        segment.isComplete = true;
        first = std::min(first, i);
    }
    return first;
}

} // namespace vexo
