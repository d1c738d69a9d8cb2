#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace vexo {

// One live transcript segment. Mutable: the record screen that owns the list changes it in
// place as stream events arrive. UI thread only.
struct MeetingSegment
{
    QString segmentId;
    std::optional<QString> speakerId;
    std::optional<QString> speakerName;
    bool speakerUnresolved = false;
    std::optional<QString> speakerAvatar;
    std::optional<QString> speakerAvatarInitial;
    QString segmentStartTime = QStringLiteral("00:00");
    QString fixedText;
    QString tmpText; // streaming tail, shown after fixedText
    bool isComplete = false;
    bool isMark = false;

    [[nodiscard]] QString displayText() const { return fixedText + tmpText; }
    // Checked for every sentence of a long transcript on each new one: no trimmed copy.
    [[nodiscard]] bool hasSpeakerDisplayName() const
    {
        return speakerName && std::any_of(speakerName->cbegin(), speakerName->cend(), [](QChar c) { return !c.isSpace(); });
    }
    [[nodiscard]] bool isSpeakerRecognizing() const { return !hasSpeakerDisplayName() && !speakerUnresolved; }
};

// One live interpretation block.
struct MeetingInterpretBlockItem
{
    QString blockId;
    QString segmentStartTime;
    QString content;
};

// Stops every segment without a speaker name from waiting for one.
// Returns the first position it changed, the list's size when none.
int markRecognizingSpeakersUnresolved(QList<MeetingSegment> &segments);
// Settles the streaming tail of every incomplete segment that has one.
// Returns the first position it changed, the list's size when none.
int mergeStreamingTailIntoFixed(QList<MeetingSegment> &segments);

} // namespace vexo
