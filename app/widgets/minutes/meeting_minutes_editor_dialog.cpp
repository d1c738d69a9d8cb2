/*
 * Edits one minutes document in a dialog: two rich-text sections and a task list sit in a
 * scrolling body under a title bar and toolbar. Overview and topics live in editor states joined
 * by one undo history, and are turned back into markdown when the session asks for it on save or
 * close; task changes go into the session's document at once. The focused section decides where
 * toolbar commands land. The session says whether input is allowed and whether closing needs a
 * question, and m_closed makes sure the close callback runs once.
 */
#include "widgets/minutes/meeting_minutes_editor_dialog.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/meeting_minutes_merged_undo_redo.h"
#include "services/minutes/minutes_clock.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_discard_overlay.h"
#include "widgets/minutes/meeting_minutes_editor_header.h"
#include "widgets/minutes/meeting_minutes_editor_route.h"
#include "widgets/minutes/meeting_minutes_editor_title_bar.h"
#include "widgets/minutes/meeting_minutes_section_editor.h"
#include "widgets/minutes/meeting_minutes_task_editor.h"
#include "widgets/minutes/minutes_text_style.h"
#include "widgets/minutes/minutes_rich_text_edit.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

using Bridge = MeetingMinutesEditorBridge;

// A fixed section title above its content.
QWidget *lockedSection(const QString &title, QWidget *content, QWidget *parent)
{
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(vexoSpace(parent).pageGutter()));
    auto *label = new VexoText(title, { VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold }, section);
    label->setObjectName(QStringLiteral("minutes-editor-locked-title"));
    column->addWidget(label);
    // scrollSectionToTop finds the title through this parent, so the content has to stay a direct
    // child of the section.
    content->setParent(section);
    column->addWidget(content);
    return section;
}

// Brings a section (its fixed title and content) to the top of the body, as far as the body
// scrolls. Qt's ensureWidgetVisible centres a widget taller than the view, which opened a long
// section in its middle, far from the caret at its start.
void scrollSectionToTop(QScrollArea *body, QWidget *sectionContent)
{
    QWidget *section = sectionContent->parentWidget() ? sectionContent->parentWidget() : sectionContent;
    QScrollBar *bar = body->verticalScrollBar();
    // The position is measured inside the scrolled content, so the current scroll offset doesn't
    // affect it. A section at 900 with a scroll maximum of 700 ends up at 700, below the top of
    // the view.
    bar->setValue(std::min(section->mapTo(body->widget(), QPoint()).y(), bar->maximum()));
}

// Lays the body out at once, from the given widgets up to its content, and has the body take
// the content's new size: what the posted layout requests would do over several turns.
void layOutBodyNow(QScrollArea *body, std::initializer_list<QWidget *> from)
{
    for (QWidget *start : from) {
        // Walks from the inside out, so that each outer layout works with the sizes its inner
        // layouts have just settled.
        for (QWidget *w = start->parentWidget(); w && w != body->viewport(); w = w->parentWidget()) {
            if (w->layout())
                w->layout()->activate();
        }
    }
    // sendEvent delivers before it returns and doesn't take ownership, so the event can live on
    // the stack; a posted one would arrive too late for the scrolling that follows.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(body, &request);
}

} // namespace

// The session is given the document as an lvalue, so options.document can still be read below for
// the markdown; options.onSave is moved away and must not be used after this.
MeetingMinutesEditorDialog::MeetingMinutesEditorDialog(Options options, std::function<void(bool)> close, QWidget *parent)
    : QWidget(parent)
    , m_session(options.document)
    , m_onSave(std::move(options.onSave))
    , m_close(std::move(close))
    , m_focus(options.initialSection)
{
    setObjectName(QStringLiteral("minutes-editor-dialog"));
    if (!options.clock)
        m_ownClock = makeSteadyMinutesClock();
    // A clock passed in is not owned and has to outlive the dialog, because the history keeps
    // using it. It must be set before the editor states and the history are made.
    m_clock = options.clock ? options.clock : m_ownClock.get();
    m_overview = Bridge::createEditorStateFromMarkdown(options.document.overviewMarkdown, m_clock->reader());
    m_topics = Bridge::createEditorStateFromMarkdown(options.document.topicsMarkdown, m_clock->reader());
    // Needs both editor states, and has to exist before buildLayout, which hands it to the toolbar
    // and the section editors.
    m_history = std::make_unique<MeetingMinutesMergedUndoRedo>(*m_overview, *m_topics, *m_clock);
    buildLayout(options.title);
    // One pair of hooks for each editor: the first drops its keyboard focus, the second takes it.
    // They look the sections up when called, after buildLayout has created them.
    m_history->setFocusHooks({ [this] { m_overviewSection->edit()->clearFocus(); },
                                 [this] { focusSectionEditor(MeetingMinutesSectionId::overview); } },
        { [this] { m_topicsSection->edit()->clearFocus(); }, [this] { focusSectionEditor(MeetingMinutesSectionId::topics); } });
    // After the first layout the requested section comes into view and takes the focus.
    QTimer::singleShot(0, this, [this] { focusInitialSection(); });
}

MeetingMinutesEditorDialog::~MeetingMinutesEditorDialog()
{
    // Runs while the editor states and the clock still exist. Members are destroyed in reverse
    // order of declaration, so the history also goes before the states it refers to; keep that
    // order in the header.
    m_history->dispose();
}

void MeetingMinutesEditorDialog::buildLayout(const QString &title)
{
    const S texts = windowTexts(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const int inset = static_cast<int>(vexoSpace(this).insetCard());
    m_titleBar = new MeetingMinutesEditorTitleBar(title, [this] { handleSave(); }, [this] { handleClose(); }, this);
    column->addWidget(m_titleBar);
    column->addWidget(minutesDividerLine(this));

    MeetingMinutesEditorHeader::Actions actions;
    // Undo and redo bypass runOnActiveEditor because the history spans both editors, whichever has
    // the focus.
    actions.undo = [this] { undo(); };
    actions.redo = [this] { redo(); };
    actions.body = [this] { runOnActiveEditor(&Bridge::setBody); };
    actions.heading1 = [this] { runOnActiveEditor(&Bridge::setHeading1); };
    actions.heading2 = [this] { runOnActiveEditor(&Bridge::setHeading2); };
    actions.outdent = [this] { runOnActiveEditor(&Bridge::outdent); };
    actions.indent = [this] { runOnActiveEditor(&Bridge::indent); };
    actions.bulletList = [this] { runOnActiveEditor(&Bridge::setBulletList); };
    actions.orderedList = [this] { runOnActiveEditor(&Bridge::setOrderedList); };
    // The toolbar inserts the table itself, so all that is left here is to tell the session about
    // the edit.
    actions.tableInserted = [this] { m_session.markEditorEdited(); };
    actions.refocusEditor = [this] { focusSectionEditor(m_focus); };
    m_header = new MeetingMinutesEditorHeader(*m_overview, *m_topics, *m_history, actions, this);
    column->addWidget(m_header);
    column->addWidget(minutesDividerLine(this));

    const int gap = static_cast<int>(vexoSpace(this).sectionDefault());
    auto *sections = new QWidget(this);
    auto *stack = new QVBoxLayout(sections);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(gap);

    m_overviewSection = new MeetingMinutesSectionEditor(*m_overview, *m_history, 120, sections);
    m_topicsSection = new MeetingMinutesSectionEditor(*m_topics, *m_history, 120, sections);
    m_tasks = new MeetingMinutesTaskEditor(m_session.document().tasks, sections);
    stack->addWidget(lockedSection(texts.meetingOverview(), m_overviewSection, sections));
    stack->addWidget(lockedSection(texts.meetingMainTopics(), m_topicsSection, sections));
    stack->addWidget(lockedSection(texts.meetingActionItems(), m_tasks, sections));
    stack->addStretch(1);
    m_body = minutesEditorBody(sections, 760, QMargins(inset, gap, inset, gap), this);
    m_body->setObjectName(QStringLiteral("minutes-editor-body"));
    column->addWidget(m_body, 1);

    // Ties a section to its counterpart: when one gains the focus, the other gives up its editing
    // state and keyboard focus, so that two sections don't look active at once. It is called twice
    // with the roles swapped.
    const auto sectionFocused = [this](MeetingMinutesSectionEditor *section, MeetingMinutesSectionEditor *other, MeetingMinutesSectionId id) {
        connect(section, &MeetingMinutesSectionEditor::edited, this, [this] { m_session.markEditorEdited(); });
        connect(section, &MeetingMinutesSectionEditor::focused, this, [this, other, id] {
            releaseEditorEditingState(other->state());
            other->edit()->clearFocus();
            setFocusSection(id);
        });
    };
    sectionFocused(m_overviewSection, m_topicsSection, MeetingMinutesSectionId::overview);
    sectionFocused(m_topicsSection, m_overviewSection, MeetingMinutesSectionId::topics);
    connect(m_tasks, &MeetingMinutesTaskEditor::changed, this, [this](const QList<MeetingMinutesEditableTask> &tasks) {
        // Supplies a value for the tasks alone; the two text fields are left out because their
        // current content is in the editor states, not in the session's document.
        m_session.commit(m_session.document().copyWith({ std::nullopt, std::nullopt, tasks }));
    });
    connect(m_tasks, &MeetingMinutesTaskEditor::fieldFocused, this, [this] { setFocusSection(MeetingMinutesSectionId::tasks); });

    // The overlay is a child outside the column layout so that it can cover the rest.
    // refreshChrome comes last because it needs the title bar and the toolbar.
    m_discard = new MeetingMinutesDiscardOverlay([this] { continueEditing(); }, [this] { discardAndClose(); }, this);
    refreshChrome();
}

void MeetingMinutesEditorDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the overlay, so it has to be resized by hand to keep covering the dialog.
    m_discard->setGeometry(rect());
}

void MeetingMinutesEditorDialog::focusInitialSection()
{
    // The sections take their content's height only after the first layout, and the body lays
    // them out on later turns: the one asked for is scrolled to once all stand where they stay.
    m_overviewSection->settleHeight();
    m_topicsSection->settleHeight();
    // Scrolling reads the section's position and the scroll bar's maximum, and both are stale
    // until the settled heights have passed through the layouts.
    layOutBodyNow(m_body, { m_overviewSection, m_topicsSection, m_tasks });
    // The tasks have no editor state to hold a caret, so both text editors are released and no
    // widget is given the keyboard focus.
    if (m_focus == MeetingMinutesSectionId::tasks) {
        releaseEditorEditingState(*m_overview);
        releaseEditorEditingState(*m_topics);
        scrollSectionToTop(m_body, m_tasks);
        setFocusSection(MeetingMinutesSectionId::tasks);
        return;
    }
    MeetingMinutesSectionEditor *section = m_focus == MeetingMinutesSectionId::overview ? m_overviewSection : m_topicsSection;
    MeetingMinutesSectionEditor *other = section == m_overviewSection ? m_topicsSection : m_overviewSection;
    releaseEditorEditingState(other->state());
    scrollSectionToTop(m_body, section);
    section->edit()->setFocus(Qt::OtherFocusReason);
    Bridge::focusAtDocumentStart(section->state());
    // Called directly too, so the toolbar shows the section without depending on the editor's
    // focused signal.
    setFocusSection(m_focus);
}

void MeetingMinutesEditorDialog::setFocusSection(MeetingMinutesSectionId section)
{
    // The dialog and the toolbar each keep the current section. Changing both here keeps commands
    // going to the editor whose state the toolbar shows.
    m_focus = section;
    m_header->setFocusSection(section);
}

void MeetingMinutesEditorDialog::focusSectionEditor(MeetingMinutesSectionId section)
{
    // For the tasks there is no editor, and the call returns without touching the focus or the
    // current section.
    MeetingMinutesSectionEditor *editor = section == MeetingMinutesSectionId::overview ? m_overviewSection
        : section == MeetingMinutesSectionId::topics                                    ? m_topicsSection
                                                                                         : nullptr;
    if (!editor)
        return;
    if (!editor->edit()->hasFocus())
        editor->edit()->setFocus(Qt::OtherFocusReason);
    setFocusSection(section);
}

void MeetingMinutesEditorDialog::runOnActiveEditor(void (*command)(MinutesEditorState &))
{
    // The target comes from the last focused section, not from the widget holding the keyboard
    // focus, so a command still reaches its text after a toolbar click has taken the focus.
    MinutesEditorState *editor = m_focus == MeetingMinutesSectionId::overview ? m_overview.get()
        : m_focus == MeetingMinutesSectionId::topics                         ? m_topics.get()
                                                                              : nullptr;
    if (!editor || !m_session.interactive())
        return;
    command(*editor);
    m_session.markEditorEdited();
}

void MeetingMinutesEditorDialog::undo()
{
    // Stepping through the history changes the text as a command does, so the session is told here
    // as well.
    m_history->undo();
    m_session.markEditorEdited();
}

void MeetingMinutesEditorDialog::redo()
{
    m_history->redo();
    m_session.markEditorEdited();
}

std::pair<QString, QString> MeetingMinutesEditorDialog::editorsMarkdown() const
{
    // Overview first, topics second: both are plain strings, so a swap would compile and exchange
    // the sections.
    return { Bridge::markdownFromEditorState(*m_overview), Bridge::markdownFromEditorState(*m_topics) };
}

void MeetingMinutesEditorDialog::releaseTableState()
{
    // Each path that closes the dialog calls this before m_close, while the editor states are
    // still there.
    clearTableEditingChrome(*m_overview);
    clearTableEditingChrome(*m_topics);
}

void MeetingMinutesEditorDialog::refreshChrome()
{
    // The title bar and toolbar don't watch the session. After a change to its saving or discard
    // state this has to be called, or they go on showing the old one.
    m_titleBar->setState(!m_session.showDiscard(), m_session.saving());
    m_header->setInteractive(m_session.interactive());
}

void MeetingMinutesEditorDialog::showDiscard(bool shown)
{
    m_discard->setGeometry(rect());
    m_discard->setVisible(shown);
    if (shown)
        m_discard->raise();
    refreshChrome();
}

void MeetingMinutesEditorDialog::handleSave()
{
    // The callback lets the session fetch the editors' markdown itself; when beginSave refuses,
    // nothing has to be undone here.
    if (m_closed || !m_session.beginSave([this] { return editorsMarkdown(); }))
        return;
    refreshChrome();
    // With no save callback the save ends at once and the dialog stays open.
    if (!m_onSave) {
        m_session.endSave();
        refreshChrome();
        return;
    }
    // The save finishes later, when the dialog may have been deleted or, through discardAndClose,
    // already closed; in both cases the result is dropped.
    QPointer<MeetingMinutesEditorDialog> self(this);
    QCoro::connect(m_onSave(m_session.document()), this, [self](bool saved) {
        if (!self || self->m_closed)
            return;
        // A failed save keeps the dialog and its text, and ending the save in the session lets the
        // user try again.
        if (!saved) {
            self->m_session.endSave();
            self->refreshChrome();
            return;
        }
        // The toast uses the dialog as its context, so it comes before closing. m_closed is set
        // before m_close so that calls arriving during the close return early, and nothing touches
        // the dialog after m_close.
        showVexoToast(self, windowTexts(self).meetingMinutesEditSaved());
        self->releaseTableState();
        self->m_closed = true;
        self->m_session.endSave();
        self->m_close(true);
    });
}

void MeetingMinutesEditorDialog::handleClose()
{
    if (m_closed || !m_session.interactive())
        return;
    // The result is false even when there was nothing to lose, since true stands for a completed
    // save.
    if (m_session.requestClose([this] { return editorsMarkdown(); }) == MeetingMinutesEditorSession::CloseDecision::close) {
        releaseTableState();
        m_closed = true;
        m_close(false);
        return;
    }
    showDiscard(true);
}

void MeetingMinutesEditorDialog::continueEditing()
{
    // The session changes first, because showDiscard refreshes the title bar and toolbar from it.
    m_session.continueEditing();
    showDiscard(false);
}

void MeetingMinutesEditorDialog::discardAndClose()
{
    // Unlike handleClose this doesn't ask whether the session is interactive: it is the answer to
    // the discard question and has to work while that question is up.
    if (m_closed)
        return;
    releaseTableState();
    m_closed = true;
    m_close(false);
}

VexoDialogRoute *showMeetingMinutesEditorDialog(QWidget *context, MeetingMinutesEditorDialog::Options options, std::function<void(bool)> onResult)
{
    // The builder captures options by reference and moves out of it, so the route has to call it
    // before this function returns, and no more than once.
    return showMinutesEditorRoute(
        context,
        [&options](QWidget *parent, std::function<void(bool)> close) -> QWidget * {
            // Moved into the dialog surface by the route.
            return new MeetingMinutesEditorDialog(std::move(options), std::move(close), parent);
        },
        std::move(onResult));
}

} // namespace vexo
