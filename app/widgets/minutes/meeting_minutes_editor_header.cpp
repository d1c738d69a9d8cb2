/*
 * Builds the editor toolbar and keeps its controls in step with the section being edited.
 * Selection changes, applied transactions, history changes and the two setters lead to one
 * refresh, which recomputes the enabled states, press handlers, style label and menus from
 * scratch. Most commands are callbacks supplied by the owner; inserting a table is done here, and
 * the owner is told afterwards. After a command the focus is handed back to the text, so typing
 * can go on. The editor states and the history are referenced, not owned.
 */
#include "widgets/minutes/meeting_minutes_editor_header.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/meeting_minutes_merged_undo_redo.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vexo {

namespace {

using Bridge = MeetingMinutesEditorBridge;

// A thin upright line between two groups of the toolbar.
class MinutesToolbarSeparator : public QWidget
{
public:
    explicit MinutesToolbarSeparator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(9, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // One pixel wide at x 4 of 9, which leaves 4 pixels free on both sides.
        painter.fillRect(QRectF(4, 0, 1, height()), vexo(this).borderDefault.toQColor());
    }
};

QString styleLabelFor(const S &texts, MeetingMinutesEditorLineStyle style)
{
    // Headings 3 to 6 get a label although the style menu can't set them, because a paragraph may
    // already have one. A style without a case here reads as body.
    switch (style) {
    case MeetingMinutesEditorLineStyle::heading1:
        return texts.meetingMinutesStyleHeading1();
    case MeetingMinutesEditorLineStyle::heading2:
        return texts.meetingMinutesStyleHeading2();
    case MeetingMinutesEditorLineStyle::heading3:
        return texts.meetingMinutesStyleHeading3();
    case MeetingMinutesEditorLineStyle::heading4:
        return texts.meetingMinutesStyleHeading4();
    case MeetingMinutesEditorLineStyle::heading5:
        return texts.meetingMinutesStyleHeading5();
    case MeetingMinutesEditorLineStyle::heading6:
        return texts.meetingMinutesStyleHeading6();
    default:
        return texts.meetingMinutesStyleBody();
    }
}

} // namespace

MeetingMinutesEditorHeader::MeetingMinutesEditorHeader(MinutesEditorState &overview, MinutesEditorState &topics,
    MeetingMinutesMergedUndoRedo &history, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_overview(overview)
    , m_topics(topics)
    , m_history(history)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("minutes-editor-toolbar"));
    setFixedHeight(static_cast<int>(vexoGeometry(this).navigationMinimal()));
    const S texts = windowTexts(this);
    auto *row = new QHBoxLayout(this);
    const int inset = static_cast<int>(vexoSpace(this).insetCard());
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(static_cast<int>(vexoSpace(this).inlineTight()));

    m_undo = iconButton("editor-undo", texts.meetingMinutesUndo(), "minutes-editor-undo");
    m_redo = iconButton("editor-redo", texts.meetingMinutesRedo(), "minutes-editor-redo");
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addWidget(new MinutesToolbarSeparator(this));

    // The press handler is empty because opening the menu is left to the popover. The popover, not
    // the button, goes into the row.
    m_styleTrigger = new VexoButton(texts.meetingMinutesStyleBody(), [] {}, { VexoButtonVariant::ghost }, this);
    m_styleTrigger->setObjectName(QStringLiteral("minutes-editor-style"));
    VexoPopover::Options styleOptions;
    styleOptions.minWidth = 156;
    styleOptions.openOnHover = true;
    styleOptions.semanticLabel = texts.meetingMinutesStyleBody();
    m_styleMenu = new VexoPopover(m_styleTrigger, styleOptions, this);
    row->addWidget(m_styleMenu);
    row->addWidget(new MinutesToolbarSeparator(this));

    m_outdent = iconButton("editor-outdent", texts.meetingMinutesOutdent(), "minutes-editor-outdent");
    m_indent = iconButton("editor-indent", texts.meetingMinutesIndent(), "minutes-editor-indent");
    row->addWidget(m_outdent);
    row->addWidget(m_indent);
    row->addWidget(new MinutesToolbarSeparator(this));

    m_bullet = iconButton("editor-bullet-list", texts.meetingMinutesBulletList(), "minutes-editor-bullet-list");
    m_ordered = iconButton("editor-ordered-list", texts.meetingMinutesOrderedList(), "minutes-editor-ordered-list");
    row->addWidget(m_bullet);
    row->addWidget(m_ordered);
    row->addWidget(new MinutesToolbarSeparator(this));

    m_tableTrigger = new VexoButton(texts.meetingMinutesTableMenu(), [] {}, { VexoButtonVariant::ghost }, this);
    m_tableTrigger->setObjectName(QStringLiteral("minutes-editor-table"));
    VexoPopover::Options tableOptions;
    tableOptions.minWidth = 156;
    m_tableMenu = new VexoPopover(m_tableTrigger, tableOptions, this);
    row->addWidget(m_tableMenu);
    row->addStretch(1);

    // Both editors are connected for good, so a change of section needs no rewiring; refresh looks
    // at whichever is active, and a signal from the other merely repeats the work.
    for (MinutesEditorState *editor : { &m_overview, &m_topics }) {
        connect(editor, &MinutesEditorState::selectionChanged, this, &MeetingMinutesEditorHeader::refresh);
        connect(editor, &MinutesEditorState::transactionApplied, this, &MeetingMinutesEditorHeader::refresh);
    }
    connect(&m_history, &MeetingMinutesMergedUndoRedo::changed, this, &MeetingMinutesEditorHeader::refresh);
    // The icon buttons were made without press handlers; this first pass gives them their handlers
    // and starting states.
    refresh();
}

VexoIconButton *MeetingMinutesEditorHeader::iconButton(const char *asset, const QString &label, const char *key)
{
    auto *button = new VexoIconButton(QStringLiteral("assets/icons/vexo/%1.svg").arg(QLatin1String(asset)), label, {}, {}, this);
    button->setObjectName(QLatin1String(key));
    button->setToolTip(label);
    return button;
}

void MeetingMinutesEditorHeader::enable(VexoIconButton *button, bool enabled, const std::function<void()> &action) const
{
    // A click in the dialog that no control keeps hands the focus to the dialog itself: the keys
    // typed after a button must still reach the line it acted on.
    std::function<void()> run;
    // The handler stays empty for a disabled button, so setting it below also removes the one from
    // an earlier refresh. An enabled button with no action gets an empty handler too.
    if (enabled && action) {
        // The action is captured by value, since the handler is kept by the button after this call
        // has returned.
        run = [this, action] {
            action();
            refocusEditor();
        };
    }
    button->setOnPressed(std::move(run));
    button->setEnabled(enabled);
}

void MeetingMinutesEditorHeader::refocusEditor() const
{
    // With the tasks current there is no text editor to return to, so the focus is left where it
    // is.
    if (m_actions.refocusEditor && activeEditor())
        m_actions.refocusEditor();
}

void MeetingMinutesEditorHeader::setFocusSection(MeetingMinutesSectionId section)
{
    m_section = section;
    refresh();
}

void MeetingMinutesEditorHeader::setInteractive(bool interactive)
{
    m_interactive = interactive;
    refresh();
}

MinutesEditorState *MeetingMinutesEditorHeader::activeEditor() const
{
    switch (m_section) {
    case MeetingMinutesSectionId::overview:
        return &m_overview;
    case MeetingMinutesSectionId::topics:
        return &m_topics;
    case MeetingMinutesSectionId::tasks:
        // Callers read null as "no text to act on": the toolbar is then disabled and the style
        // label falls back to body.
        return nullptr;
    }
    return nullptr;
}

QString MeetingMinutesEditorHeader::styleLabel() const
{
    const MinutesEditorState *editor = activeEditor();
    return styleLabelFor(windowTexts(this), editor ? Bridge::detectParagraphStyleForMenu(*editor) : MeetingMinutesEditorLineStyle::body);
}

void MeetingMinutesEditorHeader::refresh()
{
    MinutesEditorState *editor = activeEditor();
    // False when there is no editor. The checks below test it before dereferencing editor, so it
    // has to stay on the left of each &&.
    const bool editable = editor && m_interactive;
    const bool inTable = editor && Bridge::isInTable(*editor);
    // List and paragraph styles are switched off inside a table, while indent and outdent rely on
    // their own checks and may stay available there.
    const bool formatting = editable && !inTable;
    // Undo needs an active text editor as well as a step to take back, so it is disabled in the
    // tasks section even when the history has steps.
    enable(m_undo, editable && m_history.canUndo(), m_actions.undo);
    enable(m_redo, editable && m_history.canRedo(), m_actions.redo);
    enable(m_indent, editable && Bridge::canIndent(*editor), m_actions.indent);
    enable(m_outdent, editable && Bridge::canOutdent(*editor), m_actions.outdent);
    enable(m_bullet, formatting, m_actions.bulletList);
    enable(m_ordered, formatting, m_actions.orderedList);

    const S texts = windowTexts(this);
    m_styleTrigger->setLabel(styleLabel());
    m_styleTrigger->setEnabled(formatting);
    m_styleMenu->setEnabled(formatting);
    const auto styleAction = [&](const QString &label, const std::function<void()> &run) {
        VexoPopoverAction action;
        action.label = label;
        action.enabled = formatting;
        // The callback is copied into the tap handler because the menu keeps it beyond this
        // refresh. Without a callback a tap still returns the focus.
        action.onTap = [this, run] {
            if (run)
                run();
            refocusEditor();
        };
        return action;
    };
    // The actions are replaced as a whole on each refresh, as each one carries its own copy of the
    // enabled flag.
    m_styleMenu->setActions({ styleAction(texts.meetingMinutesStyleBody(), m_actions.body),
        styleAction(texts.meetingMinutesStyleHeading1(), m_actions.heading1),
        styleAction(texts.meetingMinutesStyleHeading2(), m_actions.heading2) });

    m_tableTrigger->setEnabled(editable);
    m_tableMenu->setEnabled(editable);
    VexoPopoverAction insert;
    insert.label = texts.meetingMinutesTableInit();
    insert.enabled = editable && Bridge::canInsertTable(*editor);
    insert.onTap = [this] {
        // The editor is looked up and checked again at the tap, because the section, caret or
        // interactive flag may differ from when the menu was filled.
        if (MinutesEditorState *target = activeEditor(); target && m_interactive && Bridge::canInsertTable(*target)) {
            Bridge::insertTable(*target);
            // The caret now stands in the table's first cell; the keys must follow it there.
            refocusEditor();
            // The insertion doesn't pass through the owner's command path, so this is how the
            // owner learns that the document was edited.
            if (m_actions.tableInserted)
                m_actions.tableInserted();
        }
    };
    m_tableMenu->setActions({ insert });
}

} // namespace vexo
