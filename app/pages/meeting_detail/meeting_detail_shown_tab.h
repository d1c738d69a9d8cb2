#pragma once

#include "models/meeting_detail.h"
#include "models/meeting_service_records.h"
#include "services/meeting/meeting_detail_rules.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace vexo {

class MeetingDetailPageState;

// The feedback prompt a tab shows: none, or its vote and whether one is on its way.
struct MeetingDetailShownFeedback
{
    bool shown = false;
    int status = -1;
    bool inFlight = false;

    [[nodiscard]] bool operator==(const MeetingDetailShownFeedback &) const = default;
};

// Everything the selected tab's content is made of, so that the page can tell an answer that
// changes nothing on screen from one that does, and a change of one part (a vote, a speaker)
// from a change of the whole tab. Copies share the detail's lists: taking one costs nothing.
struct MeetingDetailShownTab
{
    QString key;
    MeetingArtifactState artifact = MeetingArtifactState::ready;
    bool identityRegenerating = false;
    MeetingDetailShownFeedback feedback;
    QList<MeetingTranscriptSegment> segments;
    qint64 duration = 0;
    QHash<QString, MeetingSpeakerCandidate> speakerOverrides;
    QList<MeetingRealtimeInterpretationBlock> realtimeBlocks;
    bool canSeek = false;
    MeetingMinutes minutes;
    QList<MeetingTodoItem> todos;
    QSet<QString> pendingTodos;
    bool canEdit = false;
    MeetingInsight insight;
    MeetingKnowledge knowledge;
    std::optional<MeetingTemplateNote> note;
    bool noteRetrying = false;

    [[nodiscard]] bool operator==(const MeetingDetailShownTab &) const = default;
    // Equal apart from the speakers and the feedback: the tab can take those in place.
    [[nodiscard]] bool differsOnlyInPlace(const MeetingDetailShownTab &other) const;
};

} // namespace vexo
