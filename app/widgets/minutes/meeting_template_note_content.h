#pragma once

#include "models/meeting_template_note.h"

#include <QWidget>

#include <functional>

namespace vexo {

struct MeetingTemplateNoteContentInputs
{
    MeetingTemplateNote note;
    bool canEdit = false; // the page allows editing and the note has succeeded
    bool retrying = false; // a retry of this note is being submitted
    std::function<void()> onEdit; // none when the page offers no editing
    std::function<void()> onRetry; // none without a meeting service
};

// The read view of one template note by its status: the failure panel with retry, the waiting
// card, the no-match card, or the note itself with its lead line beside the edit entry and
// placeholders in the gaps the template left. Stateless: the page builds it anew on changes.
class MeetingTemplateNoteContent : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingTemplateNoteContent(MeetingTemplateNoteContentInputs inputs, QWidget *parent = nullptr);

private:
    [[nodiscard]] QWidget *buildReady(QWidget *parent);

    MeetingTemplateNoteContentInputs m_inputs;
};

} // namespace vexo
