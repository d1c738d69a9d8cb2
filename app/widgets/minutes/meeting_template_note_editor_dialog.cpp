/*
 * Edits one template note as rich text and hands markdown back. A single editor state feeds the
 * header, the section editor and the undo history, and markdown is read from it when saving or
 * when checking for edits. Two flags steer the dialog: saving locks it until the save completes,
 * and confirming locks it while the discard overlay is up. Every way out goes through finish,
 * which reports true or false to the close callback once.
 */
#include "widgets/minutes/meeting_template_note_editor_dialog.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/meeting_minutes_merged_undo_redo.h"
#include "services/minutes/minutes_clock.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_discard_overlay.h"
#include "widgets/minutes/meeting_minutes_editor_header.h"
#include "widgets/minutes/meeting_minutes_editor_route.h"
#include "widgets/minutes/meeting_minutes_editor_title_bar.h"
#include "widgets/minutes/meeting_minutes_section_editor.h"
#include "widgets/minutes/minutes_rich_text_edit.h"
#include "widgets/minutes/minutes_text_style.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

using Bridge = MeetingMinutesEditorBridge;

} // namespace

// The baseline is the source after a pass through the editor, not the source itself; otherwise any
// markdown the editor writes differently would count as an edit before the user typed. The source
// text is still needed below to fill the state, so only the callbacks are moved out.
MeetingTemplateNoteEditorDialog::MeetingTemplateNoteEditorDialog(Options options, std::function<void(bool)> close, QWidget *parent)
    : QWidget(parent)
    , m_baseline(Bridge::normalizedThroughEditor(options.markdown))
    , m_onSave(std::move(options.onSave))
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("template-note-editor-dialog"));
    if (!options.clock)
        m_ownClock = makeSteadyMinutesClock();
    // A clock from the options is used by reference and stays the caller's; the dialog owns one
    // only when none is given.
    MinutesClock &clock = options.clock ? *options.clock : *m_ownClock;
    m_state = Bridge::createEditorStateFromMarkdown(options.markdown, clock.reader());
    // The history takes two states and this dialog has one, so the same state fills both places,
    // as it does in the header.
    m_history = std::make_unique<MeetingMinutesMergedUndoRedo>(*m_state, *m_state, clock);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new MeetingMinutesEditorTitleBar(options.title, [this] { handleSave(); }, [this] { handleClose(); }, this);
    column->addWidget(m_titleBar);
    MeetingMinutesEditorHeader::Actions actions;
    actions.undo = [this] { m_history->undo(); };
    actions.redo = [this] { m_history->redo(); };
    actions.body = [this] { runOnEditor(&Bridge::setBody); };
    actions.heading1 = [this] { runOnEditor(&Bridge::setHeading1); };
    actions.heading2 = [this] { runOnEditor(&Bridge::setHeading2); };
    actions.outdent = [this] { runOnEditor(&Bridge::outdent); };
    actions.indent = [this] { runOnEditor(&Bridge::indent); };
    actions.bulletList = [this] { runOnEditor(&Bridge::setBulletList); };
    actions.orderedList = [this] { runOnEditor(&Bridge::setOrderedList); };
    actions.refocusEditor = [this] { m_section->edit()->setFocus(Qt::OtherFocusReason); };
    m_header = new MeetingMinutesEditorHeader(*m_state, *m_state, *m_history, actions, this);
    // The note is always in the second slot.
    m_header->setFocusSection(MeetingMinutesSectionId::topics);
    column->addWidget(m_header);

    const int inset = static_cast<int>(vexoSpace(this).insetCard());
    const int gap = static_cast<int>(vexoSpace(this).sectionDefault());
    m_section = new MeetingMinutesSectionEditor(*m_state, *m_history, 120, this);
    column->addWidget(minutesEditorBody(m_section, 760, QMargins(inset, gap, inset, gap), this), 1);

    // Both pairs of hooks act on the same edit, matching the doubled state. They look up m_section
    // when run.
    m_history->setFocusHooks({ [this] { m_section->edit()->clearFocus(); }, [this] { m_section->edit()->setFocus(); } },
        { [this] { m_section->edit()->clearFocus(); }, [this] { m_section->edit()->setFocus(); } });
    m_discard = new MeetingMinutesDiscardOverlay([this] { continueEditing(); }, [this] { discardAndClose(); }, this);
    refreshChrome();
}

MeetingTemplateNoteEditorDialog::~MeetingTemplateNoteEditorDialog()
{
    // Runs before any member is destroyed, so the state the history was built on still exists
    // here.
    m_history->dispose();
}

QString MeetingTemplateNoteEditorDialog::currentMarkdown() const
{
    return Bridge::markdownFromEditorState(*m_state);
}

bool MeetingTemplateNoteEditorDialog::hasEdits() const
{
    // Compares text rather than tracking changes, so typing a letter and deleting it again leaves
    // the note unedited.
    return currentMarkdown() != m_baseline;
}

// Formatting commands from the header pass through here and are dropped while a save runs or the
// discard question is open, so the text cannot change under either.
void MeetingTemplateNoteEditorDialog::runOnEditor(void (*command)(MinutesEditorState &))
{
    if (!m_saving && !m_confirming)
        command(*m_state);
}

void MeetingTemplateNoteEditorDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so its size has to follow the dialog by hand.
    m_discard->setGeometry(rect());
}

void MeetingTemplateNoteEditorDialog::refreshChrome()
{
    m_titleBar->setState(!m_confirming, m_saving);
    m_header->setInteractive(!m_confirming && !m_saving);
}

void MeetingTemplateNoteEditorDialog::showDiscard(bool shown)
{
    m_confirming = shown;
    m_discard->setGeometry(rect());
    m_discard->setVisible(shown);
    if (shown)
        m_discard->raise();
    refreshChrome();
}

void MeetingTemplateNoteEditorDialog::finish(bool result)
{
    if (m_closed)
        return;
    clearTableEditingChrome(*m_state);
    // Set before the callback runs, so a call that comes back in, or a save completing later,
    // finds the dialog closed and does not report twice.
    m_closed = true;
    m_close(result);
}

void MeetingTemplateNoteEditorDialog::handleSave()
{
    if (m_saving || m_closed)
        return;
    const QString markdown = currentMarkdown();
    // Unchanged text closes with true without calling onSave, so a true result does not prove that
    // a save ran.
    if (markdown == m_baseline || !m_onSave)
        return finish(true);
    m_saving = true;
    refreshChrome();
    QPointer<MeetingTemplateNoteEditorDialog> self(this);
    QCoro::connect(m_onSave(markdown), this, [self](bool saved) {
        if (!self || self->m_closed)
            return;
        self->m_saving = false;
        // A failed save unlocks the dialog and keeps it open with the text as it was, ready for
        // another try.
        if (!saved)
            return self->refreshChrome();
        showVexoToast(self, windowTexts(self).meetingMinutesEditSaved());
        self->finish(true);
    });
}

void MeetingTemplateNoteEditorDialog::handleClose()
{
    if (m_saving || m_confirming || m_closed)
        return;
    // Without edits there is nothing to lose, so the dialog closes at once with false; otherwise
    // the overlay asks first.
    if (!hasEdits())
        return finish(false);
    showDiscard(true);
}

void MeetingTemplateNoteEditorDialog::continueEditing()
{
    showDiscard(false);
}

void MeetingTemplateNoteEditorDialog::discardAndClose()
{
    finish(false);
}

VexoDialogRoute *showMeetingTemplateNoteEditorDialog(QWidget *context, MeetingTemplateNoteEditorDialog::Options options, std::function<void(bool)> onResult)
{
    // The builder holds options by reference and moves out of it, so it must run at most once and
    // before this function returns.
    return showMinutesEditorRoute(
        context,
        [&options](QWidget *parent, std::function<void(bool)> close) -> QWidget * {
            // Moved into the dialog surface by the route.
            return new MeetingTemplateNoteEditorDialog(std::move(options), std::move(close), parent);
        },
        std::move(onResult));
}

} // namespace vexo
