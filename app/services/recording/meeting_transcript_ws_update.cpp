/*
 * Applies recognition and completion packets to the live transcript, and removes or moves segments
 * in it. Both apply methods look the id up in indexById, append a new segment when it is unknown,
 * and otherwise merge the packet unless it is redundant. Segment list, index and change marks are
 * updated together, and a position taken from the index holds only until the next removal or move.
 */
#include "services/recording/meeting_transcript_ws_update.h"

#include <algorithm>

namespace vexo {
namespace {

bool isBlank(const std::optional<QString> &value)
{
    return !value || value->trimmed().isEmpty();
}

// The packet's value when it says something, else the stored one.
std::optional<QString> pickSpoken(const std::optional<QString> &packet, const std::optional<QString> &stored)
{
    return isBlank(packet) ? stored : packet;
}

// Id and name are taken separately, so a packet with just a name keeps the stored id. A usable
// name also ends the unresolved state and sets the initial: " anna" gives "a".
void applyAsrSpeaker(const BackMeetingAsrTextData &packet, MeetingSegment &s)
{
    if (!isBlank(packet.speakerId))
        s.speakerId = packet.speakerId;
    if (!isBlank(packet.speakerName)) {
        s.speakerName = packet.speakerName;
        s.speakerUnresolved = false;
        s.speakerAvatarInitial = packet.speakerName->trimmed().left(1);
    }
}

// Works out what applyAsr would store and compares it with what is there, so the two must follow
// the same rules. Stored fixed "Hello" and tmp "wor" against a packet with empty fixed and tmp
// "wor" is redundant; with tmp "worl" or an empty tmp it is not.
bool asrIsRedundant(const BackMeetingAsrTextData &packet, const MeetingSegment &s)
{
    const QString fixed = packet.fixedText.isEmpty() ? s.fixedText : packet.fixedText;
    const bool mark = packet.isMark || s.isMark;
    return s.fixedText == fixed && s.tmpText == packet.tmpText && s.isMark == mark
           && s.speakerId == pickSpoken(packet.speakerId, s.speakerId)
           && s.speakerName == pickSpoken(packet.speakerName, s.speakerName);
}

bool completionIsRedundant(const BackMeetingSegmentCompleteData &packet, const MeetingSegment &s)
{
    const QString text = packet.text.isEmpty() ? s.fixedText : packet.text;
    return s.isComplete && s.fixedText == text && s.tmpText.isEmpty()
           && s.speakerId == pickSpoken(packet.speakerId, s.speakerId)
           && s.speakerName == pickSpoken(packet.speakerName, s.speakerName)
           && s.speakerAvatar == (packet.speakerAvatar ? packet.speakerAvatar : s.speakerAvatar)
           && s.speakerAvatarInitial == (packet.speakerAvatarInitial ? packet.speakerAvatarInitial : s.speakerAvatarInitial)
           && s.isMark == (packet.isMark || s.isMark);
}

void appendSegment(MeetingSegment segment, const MeetingTranscriptWsUpdate::ExcludeNew &exclude, MeetingLiveTranscript &t)
{
    t.noteChanged(markRecognizingSpeakersUnresolved(t.segments));
    if (exclude)
        exclude(segment.segmentId);
    t.noteChanged(int(t.segments.size()));
    // The size before the append is the position the new segment gets.
    t.indexById.insert(segment.segmentId, int(t.segments.size()));
    t.segments.append(std::move(segment));
}

// Every position below the removed one moves up a row.
void closeUpAfter(int position, MeetingLiveTranscript &t)
{
    // Walks the whole index: after position 2 goes, 3 and 4 become 2 and 3. An entry equal to
    // position is left alone, so the caller erases or overwrites it.
    for (auto it = t.indexById.begin(); it != t.indexById.end(); ++it)
        if (*it > position)
            --*it;
}

} // namespace

bool MeetingTranscriptWsUpdate::applyAsr(const BackMeetingAsrTextData &packet, const ExcludeNew &exclude,
                                         MeetingLiveTranscript &t)
{
    if (!packet.segmentId || packet.segmentId->isEmpty())
        return false;
    const QString &id = *packet.segmentId;
    // An end without any text withdraws the sentence. An end with text is merged below but does
    // not set isComplete; applySegmentComplete does that.
    if (packet.isEnd && (packet.fixedText + packet.tmpText).trimmed().isEmpty())
        return removeById(id, t);
    const auto found = t.indexById.constFind(id);
    if (found == t.indexById.constEnd()) {
        MeetingSegment segment;
        segment.segmentId = id;
        segment.speakerId = packet.speakerId;
        segment.speakerName = packet.speakerName;
        segment.segmentStartTime = packet.segmentStartTime;
        segment.fixedText = packet.fixedText;
        segment.tmpText = packet.tmpText;
        segment.isMark = packet.isMark;
        appendSegment(std::move(segment), exclude, t);
        return true;
    }
    MeetingSegment &s = t.segments[*found];
    if (!packet.isEnd && s.isComplete) {
        if (!packet.fixedText.isEmpty()) {
            s.isComplete = false; // reopened, even when the rest turns out redundant
            t.noteChanged(*found);
        } else if (packet.tmpText.isEmpty() || packet.tmpText == s.displayText()) {
            // No text at all, or tentative text that repeats the finished sentence, is no reason
            // to reopen it.
            return false;
        } else {
            t.noteChanged(*found);
            s.isComplete = false;
            // New tentative text replaces the finished sentence: stored fixed "Good day" and a
            // packet tmp "Good day all" leave fixed empty and tmp "Good day all".
            s.fixedText.clear();
            s.tmpText = packet.tmpText;
            s.isMark = s.isMark || packet.isMark;
            applyAsrSpeaker(packet, s);
            return true;
        }
    }
    if (asrIsRedundant(packet, s))
        return false;
    t.noteChanged(*found);
    if (!packet.fixedText.isEmpty())
        s.fixedText = packet.fixedText;
    // Tentative text is replaced each time, even by nothing, while empty fixed text keeps the
    // stored one and a mark once set stays.
    s.tmpText = packet.tmpText;
    s.isMark = s.isMark || packet.isMark;
    applyAsrSpeaker(packet, s);
    return true;
}

bool MeetingTranscriptWsUpdate::applySegmentComplete(const BackMeetingSegmentCompleteData &packet,
                                                     const ExcludeNew &exclude, MeetingLiveTranscript &t)
{
    if (!packet.segmentId || packet.segmentId->isEmpty())
        return false;
    const QString &id = *packet.segmentId;
    const auto found = t.indexById.constFind(id);
    if (found == t.indexById.constEnd()) {
        MeetingSegment segment;
        segment.segmentId = id;
        segment.speakerId = packet.speakerId;
        segment.speakerName = packet.speakerName;
        segment.speakerAvatar = packet.speakerAvatar;
        segment.speakerAvatarInitial = packet.speakerAvatarInitial;
        segment.segmentStartTime = packet.segmentStartTime;
        segment.fixedText = packet.text;
        segment.isComplete = true;
        segment.isMark = packet.isMark;
        appendSegment(std::move(segment), exclude, t);
        return true;
    }
    MeetingSegment &s = t.segments[*found];
    if (completionIsRedundant(packet, s))
        return false;
    t.noteChanged(*found);
    // Unlike ASR text, a completion's names count when merely non-empty.
    if (packet.speakerId && !packet.speakerId->isEmpty())
        s.speakerId = packet.speakerId;
    if (packet.speakerName && !packet.speakerName->isEmpty()) {
        s.speakerName = packet.speakerName;
        s.speakerUnresolved = false;
    }
    s.speakerAvatar = packet.speakerAvatar;
    s.speakerAvatarInitial = packet.speakerAvatarInitial;
    // A completion without text keeps the fixed text gathered so far; tentative text goes either
    // way.
    if (!packet.text.isEmpty())
        s.fixedText = packet.text;
    s.tmpText.clear();
    s.isComplete = true;
    s.isMark = s.isMark || packet.isMark;
    return true;
}

bool MeetingTranscriptWsUpdate::removeById(const QString &segmentId, MeetingLiveTranscript &t)
{
    const auto found = t.indexById.constFind(segmentId);
    if (found == t.indexById.constEnd())
        return false;
    // Copied out because the erase invalidates the iterator.
    const int position = *found;
    t.indexById.erase(found);
    t.segments.removeAt(position);
    closeUpAfter(position, t);
    t.noteChanged(position);
    return true;
}

bool MeetingTranscriptWsUpdate::relocateBelowAnchors(QList<int> &anchors, const QString &segmentId,
                                                     MeetingLiveTranscript &t)
{
    const auto found = t.indexById.constFind(segmentId);
    if (found == t.indexById.constEnd())
        return false;
    const int position = *found;
    // An anchor a stands just above segment a, so only a > position lies below this segment.
    if (std::none_of(anchors.cbegin(), anchors.cend(), [position](int a) { return a > position; }))
        return false;
    // With A, B, C, D and anchors at 2, moving B gives A, C, D, B and anchors at 1: the notices
    // still stand before C. Marking the old position covers the new place too, since that lies no
    // higher.
    MeetingSegment moved = t.segments.takeAt(position);
    closeUpAfter(position, t);
    t.noteChanged(position);
    for (int &a : anchors)
        if (a > position)
            --a;
    // Overwrites the old entry, which closeUpAfter left at position.
    t.indexById.insert(segmentId, int(t.segments.size()));
    t.segments.append(std::move(moved));
    return true;
}

} // namespace vexo
