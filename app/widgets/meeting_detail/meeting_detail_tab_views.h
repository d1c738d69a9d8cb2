#pragma once

#include "models/meeting_detail.h"
#include "models/meeting_template_note.h"

#include <functional>
#include <optional>

class QWidget;

namespace vexo {

class S;

// The identity card's title and body from the judgment (all fields trimmed; none counts as empty).
[[nodiscard]] QString meetingIdentityTitle(const S &s, const std::optional<MeetingIdentityJudgment> &judgment);
[[nodiscard]] QString meetingIdentityBody(const S &s, const std::optional<MeetingIdentityJudgment> &judgment);

// Stateless tab contents of the detail page; each takes over the optional feedback view.
[[nodiscard]] QWidget *createMeetingDetailInsightTab(const MeetingInsight &insight, bool identityUpdated,
                                                std::function<void()> onEditIdentity, QWidget *feedback, QWidget *parent);
[[nodiscard]] QWidget *createMeetingDetailKnowledgeTab(const MeetingKnowledge &knowledge, QWidget *feedback, QWidget *parent);
// Puts prompt in the place of the one vote prompt a view built above holds (the old one is deleted);
// false, with nothing changed, when the view holds none or more than one.
[[nodiscard]] bool replaceMeetingFeedbackPrompt(QWidget *view, QWidget *prompt);
[[nodiscard]] QWidget *createMeetingDetailRealtimeTab(const QList<MeetingRealtimeInterpretationBlock> &blocks, bool canSeek,
                                                 std::function<void(qint64)> onSeekAndPlay, QWidget *feedback,
                                                 QWidget *parent);
// A template note by its status: generating, failed (retry), no match, or its content with the
// edit entry when it may be edited.
struct MeetingTemplateNoteViewInputs
{
    MeetingTemplateNote note;
    bool canEdit = false;
    bool retrying = false; // a retry of this note is being submitted
    bool stalled = false; // still generating after the page's wait ran out
    std::function<void()> onEdit;
    std::function<void()> onRetry;
    std::function<void()> onCheckAgain; // offered while stalled
};
[[nodiscard]] QWidget *createMeetingTemplateNoteView(const MeetingTemplateNoteViewInputs &inputs, QWidget *parent);

// The frames of a tab's state: still generating, failed (with its retry button), and the banners
// above content that is being regenerated or out of date.
[[nodiscard]] QWidget *createMeetingArtifactProcessing(bool retrying, bool identity, QWidget *parent);
[[nodiscard]] QWidget *createMeetingArtifactFailure(const QString &actionLabel, std::function<void()> onAction,
                                                    QWidget *parent);
[[nodiscard]] QWidget *createMeetingArtifactBanner(bool stale, std::function<void()> onRegenerate, QWidget *parent);

} // namespace vexo
