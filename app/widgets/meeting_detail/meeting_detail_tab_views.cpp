/*
 * Builds tab contents for a meeting page out of plain data and callbacks: the realtime
 * interpretation list and the view of one template note. The note's status, text and flags choose
 * between a failure view, a block list that scrolls itself, and a padded scrolling column with a
 * single card. The functions keep no state, so a change of status or flags needs a newly built
 * view. The exception is the feedback prompt, which can be exchanged inside a view that already
 * stands. Object names carry the note id and the state shown, so a view can be found by them.
 */
#include "widgets/meeting_detail/meeting_detail_tab_views.h"

#include "services/meeting/meeting_detail_rules.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/meeting_detail/meeting_artifact_shell.h"
#include "widgets/meeting_detail/meeting_feedback_prompt.h"
#include "widgets/meeting_detail/meeting_detail_realtime_tab.h"
#include "widgets/meeting_detail/meeting_template_note_block_list.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A padded scrolling column: the artifact list every generated tab lays out in.
struct ArtifactColumn
{
    // The area is what goes to the caller. The layout belongs to the content widget inside it, so
    // both live and die with the area.
    QScrollArea *area = nullptr;
    QVBoxLayout *layout = nullptr;
};

// The content widget is made resizable with the area, so wrapped text follows the viewport's width
// and the column scrolls vertically once its content is taller. The key becomes the object name of
// the area, not of the content.
ArtifactColumn artifactColumn(const QString &key, QWidget *parent)
{
    ArtifactColumn column;
    column.area = new QScrollArea(parent);
    column.area->setObjectName(key);
    column.area->setWidgetResizable(true);
    column.area->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(column.area);
    column.layout = new QVBoxLayout(content);
    column.layout->setContentsMargins(24, 16, 24, 32);
    column.layout->setSpacing(16);
    column.area->setWidget(content);
    makeScrollAreaSeeThrough(column.area);
    return column;
}

// Has to run after the last card is added: the closing stretch takes up the spare height and keeps
// short content at the top instead of spread over the viewport.
void finish(ArtifactColumn &column, QWidget *feedback)
{
    if (feedback)
        column.layout->addWidget(feedback);
    column.layout->addStretch(1);
}

VexoText *paragraph(const QString &text, VexoTextTone tone, QWidget *parent, VexoTextWeight weight = VexoTextWeight::regular)
{
    auto *label = new VexoText(text, { .variant = VexoTextVariant::body, .tone = tone, .weight = weight }, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Hands back the surface to place in a layout and, through inner, the layout to fill. The padding
// sits on that inner layout, which is why the surface's own is zero.
QWidget *card(const QString &objectName, QWidget *parent, QVBoxLayout **inner)
{
    auto *surface = new VexoSurface({ .variant = VexoSurfaceVariant::card, .padding = QMargins(0, 0, 0, 0) }, parent);
    surface->setObjectName(objectName);
    auto *content = new QWidget(surface);
    *inner = new QVBoxLayout(content);
    (*inner)->setContentsMargins(16, 12, 16, 12);
    (*inner)->setSpacing(6);
    surface->setChild(content);
    return surface;
}

} // namespace

// Without blocks the result is an empty state and feedback is not attached to it; with blocks the
// list takes both the callback and the feedback.
QWidget *createMeetingDetailRealtimeTab(const QList<MeetingRealtimeInterpretationBlock> &blocks, bool canSeek,
                                   std::function<void(qint64)> onSeekAndPlay, QWidget *feedback, QWidget *parent)
{
    if (blocks.isEmpty()) {
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("doc")),
                                           .title = windowTexts(parent).meetingNoRealtimeInterpret() }, nullptr, parent);
        empty->setObjectName(QStringLiteral("meeting-realtime-interpret-empty"));
        return empty;
    }
    auto *list = new MeetingDetailRealtimeTab(blocks, canSeek, std::move(onSeekAndPlay), parent);
    if (feedback)
        list->setFeedback(feedback);
    return list;
}

// Works on the layout the old prompt stands in, so the new one takes over the same position
// whatever surrounds it.
bool replaceMeetingFeedbackPrompt(QWidget *view, QWidget *prompt)
{
    // The search goes through all depths of the view. The new prompt is struck from the result
    // because it may already be a child of the view and must not count as the one to replace.
    QList<MeetingFeedbackPrompt *> shown = view->findChildren<MeetingFeedbackPrompt *>();
    shown.removeAll(prompt);
    if (shown.size() != 1 || !prompt || !shown.front()->parentWidget() || !shown.front()->parentWidget()->layout())
        return false;
    MeetingFeedbackPrompt *old = shown.front();
    QLayout *layout = old->parentWidget()->layout();
    // Changing the parent hides a widget, hence the explicit show once it is in the layout.
    prompt->setParent(old->parentWidget());
    if (QLayoutItem *item = layout->replaceWidget(old, prompt)) {
        // The layout gives up the old item to the caller here. Deleting it frees the item alone;
        // the old prompt itself is a widget and is dealt with below.
        delete item;
        prompt->show();
        // deleteLater waits for the event loop, so the old prompt is hidden at once to keep the
        // two from showing together.
        old->hide();
        old->deleteLater();
        return true;
    }
    return false;
}

// The cases are tested in order: failed or cancelled, succeeded with text, then the card for what
// is left. The card in turn tests stalled before plain generating, as both are in flight.
QWidget *createMeetingTemplateNoteView(const MeetingTemplateNoteViewInputs &inputs, QWidget *parent)
{
    const S s = windowTexts(parent);
    const MeetingTemplateNote &note = inputs.note;
    const QString key = QStringLiteral("meeting-template-note-") + QString::number(note.noteId);
    if (note.status == MeetingTemplateNoteStatus::failed || note.status == MeetingTemplateNoteStatus::cancelled) {
        // While a retry is being submitted the failure view gets an empty callback, so a press
        // there cannot reach onRetry a second time.
        std::function<void()> retry = inputs.retrying ? std::function<void()>() : inputs.onRetry;
        QWidget *failed = new MeetingArtifactFailure(retry, s.meetingRetry(), parent);
        failed->setObjectName(key + QStringLiteral("-failed"));
        return failed;
    }
    // Trimmed first, so a note of blanks and line breaks counts as having no content and ends in
    // the last branch of the card.
    const QString body = note.markdownContent.trimmed();
    if (note.status == MeetingTemplateNoteStatus::succeeded && !body.isEmpty()) {
        // A long note is painted block by block in a list of its own, which scrolls itself.
        auto *ready = new QWidget(parent);
        ready->setObjectName(key + QStringLiteral("-ready"));
        auto *layout = new QVBoxLayout(ready);
        layout->setContentsMargins(0, 16, 0, 0);
        layout->setSpacing(0);
        if (inputs.canEdit && inputs.onEdit) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(24, 0, 24, 8);
            row->addStretch(1);
            auto *edit = new MeetingArtifactGhostButton({ .label = s.meetingMinutesEdit(), .onPressed = inputs.onEdit }, ready);
            edit->setObjectName(QStringLiteral("meeting-template-note-edit-") + QString::number(note.noteId));
            row->addWidget(edit);
            layout->addLayout(row);
        }
        // The stretch factor gives the list all the height the edit row leaves over.
        layout->addWidget(new MeetingTemplateNoteBlockList(body, ready), 1);
        return ready;
    }
    // The area starts without a name because each branch below sets the one that fits its state.
    ArtifactColumn column = artifactColumn(QString(), parent);
    QWidget *content = column.area->widget();
    QVBoxLayout *inner = nullptr;
    column.layout->addWidget(card(QStringLiteral("meeting-template-note-card"), content, &inner));
    // The stalled flag counts only while the note is in flight; a note that has since finished is
    // shown by its status even if the flag is still set.
    if (isInFlight(note.status) && inputs.stalled) {
        // The wait ran out: no endless "generating", but a way to look again.
        column.area->setObjectName(key + QStringLiteral("-stalled"));
        inner->addWidget(paragraph(s.meetingTemplateTakingLong(), VexoTextTone::primary, content, VexoTextWeight::medium));
        inner->addWidget(paragraph(s.meetingTemplateTakingLongHint(), VexoTextTone::secondary, content));
        auto *again = new VexoButton(s.meetingReload(), inputs.onCheckAgain, { .variant = VexoButtonVariant::secondary }, content);
        again->setObjectName(key + QStringLiteral("-check-again"));
        inner->addWidget(again, 0, Qt::AlignLeading);
    } else if (isInFlight(note.status)) {
        column.area->setObjectName(key + QStringLiteral("-processing"));
        inner->addWidget(paragraph(s.meetingTemplateGenerating(), VexoTextTone::primary, content, VexoTextWeight::medium));
        inner->addWidget(paragraph(s.meetingTemplateGeneratingHint(), VexoTextTone::secondary, content));
    } else if (note.status == MeetingTemplateNoteStatus::noMatch) {
        column.area->setObjectName(key + QStringLiteral("-no-match"));
        const QString message = note.errorMessage.trimmed();
        // The note's own message wins; a missing or blank one gives way to the general text.
        inner->addWidget(paragraph(message.isEmpty() ? s.meetingTemplateNoMatchFallback() : message, VexoTextTone::secondary, content));
    } else {
        // Reached by a succeeded note with a blank body. It shares the "-ready" name with the
        // block list view, and still offers editing so that text can be added.
        column.area->setObjectName(key + QStringLiteral("-ready"));
        auto *row = new QHBoxLayout;
        row->addWidget(paragraph(s.commonEmpty(), VexoTextTone::tertiary, content), 1);
        if (inputs.canEdit && inputs.onEdit) {
            auto *edit = new MeetingArtifactGhostButton({ .label = s.meetingMinutesEdit(), .onPressed = inputs.onEdit }, content);
            edit->setObjectName(QStringLiteral("meeting-template-note-edit-") + QString::number(note.noteId));
            row->addWidget(edit, 0, Qt::AlignTop);
        }
        inner->addLayout(row);
    }
    finish(column, nullptr);
    return column.area;
}

} // namespace vexo
