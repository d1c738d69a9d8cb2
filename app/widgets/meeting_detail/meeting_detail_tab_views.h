#pragma once

#include "models/meeting_detail.h"
#include "models/meeting_template_note.h"

#include <functional>
#include <optional>

class QWidget;

namespace vexo {

class S;

// Stateless tab contents of the detail page built by function; the insight and knowledge tabs
// are classes of their own (meeting_detail_insight_tab.h, meeting_detail_knowledge_tab.h).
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

} // namespace vexo
