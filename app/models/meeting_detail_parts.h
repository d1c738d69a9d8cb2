/*
 * Holds the value types that make up a meeting's detail: minutes, insight, knowledge, transcript
 * segments and realtime interpretation blocks, plus the feedback enums. The structs own their data
 * and compare member by member, so comparing two details reaches down into the nested lists.
 * Minutes, insight and knowledge each carry an optional module status, which the tab logic
 * consults before it falls back to the meeting-wide status. Time labels come from one shared
 * function, so offsets read alike wherever they are shown.
 */
#pragma once

#include "common/wire_tree.h"
#include "services/meeting/minutes_topics.h"

#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexo {

// In progress (any processing stage) or failed; none means ready or not applicable.
enum class MeetingModuleStatus { error, transcribing };

// The module status of a raw module value: a bare status word, an object's "status", or any
// status word among the object's values.
[[nodiscard]] std::optional<MeetingModuleStatus> meetingModuleStatusOf(const QCborValue &moduleValue);
[[nodiscard]] std::optional<MeetingModuleStatus> meetingModuleStatusOf(const json::WireValue &moduleValue);

// "mm:ss" under an hour, "hh:mm:ss" from one hour on; negative offsets count as 0.
[[nodiscard]] QString meetingTimeLabel(qint64 offsetMs);

struct MeetingTodoItem
{
    QString id;
    QString event;
    QString assignee;
    QString datetime;
    bool completed = false;
    qint64 status = 0;
    bool isRecorderTodo = false;

    // Works on a copy, so the item it is called on stays as it was. Only the completed flag
    // changes; status keeps its old number even when the flag flips.
    [[nodiscard]] MeetingTodoItem copyWith(bool completedFlag) const
    {
        MeetingTodoItem copy = *this;
        copy.completed = completedFlag;
        return copy;
    }

    // Defaulted, so a field added later joins the comparison by itself. Two items with the same id
    // but a different completed flag are unequal.
    [[nodiscard]] bool operator==(const MeetingTodoItem &) const = default;
};

struct MeetingTopic
{
    QString topic;
    QString content;

    [[nodiscard]] bool operator==(const MeetingTopic &) const = default;
};

struct MeetingMinutes
{
    QString summary;
    QString summaryTitle;
    QString mindMap;
    QString topicsMarkdown;
    QList<MeetingMinutesGroup> detailGroups;
    QList<MeetingTodoItem> todos;
    QStringList relatedMaterials;
    QList<MeetingTopic> coreTopics;
    // When set, this decides the state of the minutes tab ahead of the meeting's own status word;
    // none hands the decision to that word and the summary status.
    std::optional<MeetingModuleStatus> status;
    bool malformed = false; // a field had a shape the reader cannot use: only the minutes fail

    [[nodiscard]] bool hasContent() const;
    // Answers from topicsMarkdown alone; the detailGroups list is not looked at.
    [[nodiscard]] bool hasDetailGroups() const { return !topicsMarkdown.isEmpty(); }

    [[nodiscard]] bool operator==(const MeetingMinutes &) const = default;
};

struct MeetingChapter
{
    // Signed, and a negative value is labelled as 0.
    qint64 timestamp = 0; // ms from the start
    QString content;
    QString vibe;
    QString interpretation;

    [[nodiscard]] QString timeLabel() const { return meetingTimeLabel(timestamp); }

    [[nodiscard]] bool operator==(const MeetingChapter &) const = default;
};

struct MeetingAttendeeInsight
{
    QString name;
    QString engagement;
    QString role;
    QString subtext;
    QString meVs;

    [[nodiscard]] bool hasContent() const;

    [[nodiscard]] bool operator==(const MeetingAttendeeInsight &) const = default;
};

struct MeetingAdvice
{
    QString title;
    QString content;

    [[nodiscard]] bool operator==(const MeetingAdvice &) const = default;
};

struct MeetingTextBlock
{
    QString key;
    QStringList lines;

    [[nodiscard]] bool operator==(const MeetingTextBlock &) const = default;
};

struct MeetingIdentityJudgment
{
    QString role;
    QString company;
    QString stance;

    [[nodiscard]] bool operator==(const MeetingIdentityJudgment &) const = default;
};

struct MeetingInsight
{
    QString meetingType;
    QString summary;
    QString interpretation;
    QList<MeetingChapter> chapters;
    QList<MeetingAttendeeInsight> attendeeInsights;
    QList<MeetingAdvice> deductions;
    QList<MeetingAdvice> credits;
    QList<MeetingTextBlock> textBlocks;
    // None means no judgment at all, which differs from a judgment whose three strings are empty:
    // the two compare unequal.
    std::optional<MeetingIdentityJudgment> identityJudgment;
    bool identityJudgmentEdited = false;
    // Plays the same part for the insight tab as the status of the minutes does for theirs.
    std::optional<MeetingModuleStatus> status;

    [[nodiscard]] bool hasAiContent() const;

    [[nodiscard]] bool operator==(const MeetingInsight &) const = default;
};

struct MeetingKnowledgeGroup
{
    QString groupTitle;
    QStringList detailList;

    [[nodiscard]] bool operator==(const MeetingKnowledgeGroup &) const = default;
};

struct MeetingKnowledge
{
    QList<MeetingKnowledgeGroup> factLayer;
    QList<MeetingKnowledgeGroup> opinionLayer;
    QList<MeetingKnowledgeGroup> principleLayer;
    QStringList lines;
    // Separate from the layers and lines: a set status wins for the knowledge tab even when
    // content is present.
    std::optional<MeetingModuleStatus> status;

    [[nodiscard]] bool hasContent() const;

    [[nodiscard]] bool operator==(const MeetingKnowledge &) const = default;
};

// One stored transcript segment of a finished meeting.
struct MeetingTranscriptSegment
{
    QString segmentId;
    QString text;
    QString speakerId;
    QString speakerName;
    qint64 startTime = 0;
    qint64 endTime = 0;
    bool marked = false;

    [[nodiscard]] QString speakerLabel() const;

    // The marked flag counts too, so marking a segment makes the whole detail unequal to its
    // earlier copy.
    [[nodiscard]] bool operator==(const MeetingTranscriptSegment &) const = default;
};

struct MeetingRealtimeInterpretationBlock
{
    qint64 offsetMs = 0;
    QString segmentStartTime;
    QString content;

    // A segmentStartTime that came as text is passed on unchanged, without any check of its
    // format. Only when it is empty is the label worked out: an offsetMs of 65000 then gives
    // "01:05".
    [[nodiscard]] QString timeLabel() const
    {
        return segmentStartTime.isEmpty() ? meetingTimeLabel(offsetMs) : segmentStartTime;
    }

    [[nodiscard]] bool operator==(const MeetingRealtimeInterpretationBlock &) const = default;
};

// Serves as the key of the feedback map in the detail. QMap sorts by key, so the order of
// declaration here is also the order in which that map is walked.
enum class MeetingFeedbackTab { transcript, summary, interpretation, knowledge, realtimeInterpretation, translate };
// As cancel is a value of its own, a map entry holding it differs from having no entry for the
// tab.
enum class MeetingFeedbackStatus { like, dislike, cancel };

[[nodiscard]] QString wireWord(MeetingFeedbackTab tab);
[[nodiscard]] QString wireWord(MeetingFeedbackStatus status);

} // namespace vexo
