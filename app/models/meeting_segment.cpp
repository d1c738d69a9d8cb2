#include "models/meeting_segment.h"

namespace vexo {

void markRecognizingSpeakersUnresolved(QList<MeetingSegment> &segments)
{
    for (MeetingSegment &segment : segments) {
        if (!segment.hasSpeakerDisplayName())
            segment.speakerUnresolved = true;
    }
}

void mergeStreamingTailIntoFixed(QList<MeetingSegment> &segments)
{
    for (MeetingSegment &segment : segments) {
        if (segment.isComplete || segment.tmpText.isEmpty())
            continue;
        segment.fixedText += segment.tmpText;
        segment.tmpText.clear();
        segment.isComplete = true;
    }
}

} // namespace vexo
