/*
 * Keeps one rich text editor as high as its content, with a strip below it that takes clicks.
 * Document size changes, applied transactions and resizes all restart one short timer, whose
 * timeout runs updateHeight; settleHeight does the same work without the wait. The editor's focus
 * and the clicks on the strip arrive through eventFilter, which turns them into the focused signal
 * and focusLastLine.
 */
#include "widgets/minutes/meeting_minutes_section_editor.h"

#include "services/minutes/meeting_minutes_editor_debug_log.h"
#include "services/minutes/minutes_editor_state.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/minutes/minutes_rich_text_edit.h"
#include "widgets/minutes/minutes_text_style.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cstdlib>

namespace vexo {

MeetingMinutesSectionEditor::MeetingMinutesSectionEditor(MinutesEditorState &state, MeetingMinutesMergedUndoRedo &history,
    int minimumHeight, QWidget *parent)
    : QWidget(parent)
    , m_minimumHeight(minimumHeight)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new MinutesRichTextEdit(state, history, minutesTextDocumentStyle(this), this);
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("minutes-editor-section-footer"));
    m_footer->setFixedHeight(footerHeight);
    m_footer->setCursor(Qt::IBeamCursor);
    m_footer->installEventFilter(this);
    layout->addWidget(m_footer);
    setFixedHeight(m_minimumHeight);

    m_heightTimer.setSingleShot(true);
    m_heightTimer.setInterval(16);
    connect(&m_heightTimer, &QTimer::timeout, this, &MeetingMinutesSectionEditor::updateHeight);
    connect(m_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &MeetingMinutesSectionEditor::scheduleHeightUpdate);
    connect(&state, &MinutesEditorState::transactionApplied, this, [this](const MinutesTransaction &, MinutesApplyOptions options) {
        scheduleHeightUpdate();
        // An unrecorded transaction can still change the height, but it is not reported as an
        // edit.
        if (options.recording != MinutesHistoryRecording::none)
            emit edited();
    });
    VexoThemeScope::follow(this, [this] { m_edit->setTextStyle(minutesTextDocumentStyle(this)); });
    updateHeight();
}

MinutesEditorState &MeetingMinutesSectionEditor::state() const
{
    return m_edit->state();
}

void MeetingMinutesSectionEditor::scheduleHeightUpdate()
{
    // Starting a running timer restarts it, so a burst of requests ends in one update 16 ms after
    // the last of them.
    m_heightTimer.start();
}

void MeetingMinutesSectionEditor::settleHeight()
{
    // A pending update is dropped, since the call below does its work.
    m_heightTimer.stop();
    updateHeight();
}

void MeetingMinutesSectionEditor::updateHeight()
{
    // The height depends on where lines wrap, so the document takes the current width before it is
    // measured.
    m_edit->document()->setTextWidth(m_edit->viewport()->width());
    const int edit = m_edit->heightForContent();
    // With a minimum of 120, content of 90 needs 90 + 12 + 8 = 110 and gets 120; content of 200
    // gets 220.
    const int wanted = std::max(m_minimumHeight, edit + footerHeight + 8);
    m_edit->setMinimumHeight(edit);
    // A new height causes a resize, which schedules another update; that one finds the height
    // unchanged and the chain ends.
    if (std::abs(wanted - height()) > 0)
        setFixedHeight(wanted);
}

void MeetingMinutesSectionEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleHeightUpdate();
}

bool MeetingMinutesSectionEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Focus is only observed, and the event still reaches the editor. The press on the footer
    // below is consumed.
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        emit focused();
    if (watched == m_footer && event->type() == QEvent::MouseButtonPress) {
        MeetingMinutesEditorDebugLog::runGuarded(QStringLiteral("focusLastLine"), [this] { focusLastLine(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingMinutesSectionEditor::focusLastLine()
{
    if (!m_edit->hasFocus())
        m_edit->setFocus(Qt::MouseFocusReason);
    MinutesEditorState &editor = state();
    const std::vector<MinutesNode> &blocks = editor.document().blocks();
    // Blocks are numbered from 0: with three blocks, 3 is the place for a new one after the last,
    // and count - 1 = 2 is the last block itself.
    const int count = static_cast<int>(blocks.size());
    // The empty check comes first because back() on an empty list is undefined.
    if (blocks.empty() || !blocks.back().hasText()) {
        MinutesTransaction transaction;
        transaction.insertNodes({ count }, { MinutesNode::make(minutes_node::paragraph) });
        transaction.selectionAfter = MinutesSelection::collapsed({ count }, 0);
        editor.apply(transaction);
        return;
    }
    // An offset equal to the text's length puts the caret behind the last character.
    editor.setSelection(MinutesSelection::collapsed({ count - 1 }, blocks.back().text.length()));
}

} // namespace vexo
