/*
 * Merges the undo stacks of two editors into one history without holding any change itself. A
 * recorded transaction restarts its editor's quiet timer; when that fires and the editor's top
 * undo item is sealed, the editor's pointer joins m_undoOrder. undo() and redo() pick the editor
 * at the end of the matching list, let it do the work and move its pointer to the other list. Both
 * lists can lag behind the editors, so picking drops stale entries and then asks the editors
 * directly.
 */
#include "services/minutes/meeting_minutes_merged_undo_redo.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"

namespace vexo {

MeetingMinutesMergedUndoRedo::MeetingMinutesMergedUndoRedo(MinutesEditorState &overview, MinutesEditorState &topics,
    MinutesClock &clock, QObject *parent)
    : QObject(parent)
    , m_overview(&overview)
    , m_topics(&topics)
    , m_clock(clock)
{
    // With one editor given twice both subscriptions see the same events, which is harmless:
    // recording is idempotent per sealed item.
    for (MinutesEditorState *editor : { m_overview, m_topics }) {
        const auto handler = [this, editor](const MinutesTransaction &, MinutesApplyOptions options) { onTransaction(editor, options); };
        m_subscriptions.append(connect(editor, &MinutesEditorState::transactionStarting, this, handler));
        m_subscriptions.append(connect(editor, &MinutesEditorState::transactionApplied, this, handler));
    }
}

MeetingMinutesMergedUndoRedo::~MeetingMinutesMergedUndoRedo()
{
    dispose();
}

void MeetingMinutesMergedUndoRedo::setFocusHooks(MeetingMinutesEditorFocusHooks overview, MeetingMinutesEditorFocusHooks topics)
{
    m_hooks[overviewSlot] = std::move(overview);
    m_hooks[topicsSlot] = std::move(topics);
}

bool MeetingMinutesMergedUndoRedo::canUndo() const
{
    return m_overview->undoManager().canUndo() || m_topics->undoManager().canUndo();
}

bool MeetingMinutesMergedUndoRedo::canRedo() const
{
    return m_overview->undoManager().canRedo() || m_topics->undoManager().canRedo();
}

void MeetingMinutesMergedUndoRedo::dispose()
{
    // The timer callbacks capture this, so the handles go first. A second call finds nothing left
    // to do, which lets the destructor call this after an explicit dispose.
    for (std::unique_ptr<MinutesClockTimer> &timer : m_sealTimers)
        timer.reset();
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
}

MeetingMinutesMergedUndoRedo::Slot MeetingMinutesMergedUndoRedo::slotOf(const MinutesEditorState *editor) const
{
    // With one editor passed twice this gives overviewSlot, so only the hooks, timer and serial of
    // that slot are used.
    return editor == m_overview ? overviewSlot : topicsSlot;
}

MinutesEditorState *MeetingMinutesMergedUndoRedo::other(const MinutesEditorState *editor) const
{
    return editor == m_overview ? m_topics : m_overview;
}

void MeetingMinutesMergedUndoRedo::onTransaction(MinutesEditorState *editor, MinutesApplyOptions options)
{
    switch (options.recording) {
    case MinutesHistoryRecording::undo:
        m_lastEdited = editor;
        // The change a redo applies is no new edit: what is left to redo stays.
        if (!m_redoing)
            clearGlobalRedo();
        scheduleSealRecord(editor);
        emit changed();
        break;
    case MinutesHistoryRecording::redo:
        emit changed();
        break;
    case MinutesHistoryRecording::none:
        break;
    }
}

void MeetingMinutesMergedUndoRedo::clearGlobalRedo()
{
    // Both editors lose their redo items, not just the edited one: pickForRedo also asks the
    // editors directly and would otherwise still offer a change undone before the new edit.
    m_redoOrder.clear();
    m_overview->undoManager().clearRedo();
    m_topics->undoManager().clearRedo();
}

void MeetingMinutesMergedUndoRedo::scheduleSealRecord(MinutesEditorState *editor)
{
    const Slot slot = slotOf(editor);
    // Assigning the new handle drops the pending one, so the wait restarts: changes at 0 and 40 ms
    // lead to one check at 100 ms.
    m_sealTimers[slot] = m_clock.singleShot(quietMs, [this, editor, slot] {
        // Dropping the handle inside its own callback is allowed by the clock.
        m_sealTimers[slot].reset();
        tryRecordSealed(editor);
    });
}

void MeetingMinutesMergedUndoRedo::tryRecordSealed(MinutesEditorState *editor)
{
    const MinutesUndoManager &undo = editor->undoManager();
    const MinutesHistoryItem *top = undo.topUndo();
    if (!top || !undo.isTopUndoSealed())
        return;
    std::optional<quint64> &recorded = m_recorded[slotOf(editor)];
    // The same top item can be seen after several timers; its serial shows that it is already in
    // the order.
    if (recorded == top->serial)
        return;
    recorded = top->serial;
    m_undoOrder.append(editor);
    emit changed();
}

void MeetingMinutesMergedUndoRedo::resyncRecorded(MinutesEditorState *editor)
{
    const MinutesUndoManager &undo = editor->undoManager();
    const MinutesHistoryItem *top = undo.topUndo();
    // After an undo or redo the top item is an older one. Marking it as recorded keeps a later
    // timer from appending it again as if it were new.
    m_recorded[slotOf(editor)] = top && undo.isTopUndoSealed() ? std::optional<quint64>(top->serial) : std::nullopt;
}

MinutesEditorState *MeetingMinutesMergedUndoRedo::pickForUndo()
{
    while (!m_undoOrder.isEmpty()) {
        MinutesEditorState *editor = m_undoOrder.last();
        if (editor->undoManager().canUndo())
            return editor;
        m_undoOrder.removeLast();
    }
    // Reached once the order is used up, for example when a change is undone before its quiet time
    // has passed.
    if (m_lastEdited && m_lastEdited->undoManager().canUndo())
        return m_lastEdited;
    if (m_topics->undoManager().canUndo())
        return m_topics;
    if (m_overview->undoManager().canUndo())
        return m_overview;
    return nullptr;
}

MinutesEditorState *MeetingMinutesMergedUndoRedo::pickForRedo()
{
    // The last editor undone is the first redone: undoing in topics and then in overview leaves
    // [topics, overview], so overview comes first.
    while (!m_redoOrder.isEmpty()) {
        MinutesEditorState *editor = m_redoOrder.last();
        if (editor->undoManager().canRedo())
            return editor;
        m_redoOrder.removeLast();
    }
    if (m_topics->undoManager().canRedo())
        return m_topics;
    if (m_overview->undoManager().canRedo())
        return m_overview;
    return nullptr;
}

void MeetingMinutesMergedUndoRedo::releaseAndUnfocusOther(MinutesEditorState *picked)
{
    MinutesEditorState *otherEditor = other(picked);
    releaseEditorEditingState(*otherEditor);
    if (const auto &unfocus = m_hooks[slotOf(otherEditor)].unfocus)
        unfocus();
}

void MeetingMinutesMergedUndoRedo::focusEditor(MinutesEditorState *editor)
{
    if (const auto &focus = m_hooks[slotOf(editor)].focus)
        focus();
}

void MeetingMinutesMergedUndoRedo::undo()
{
    MinutesEditorState *editor = pickForUndo();
    if (!editor)
        return;
    releaseAndUnfocusOther(editor);
    editor->undo();
    focusEditor(editor);
    // A fallback pick leaves the order empty, so there may be no entry to take off.
    if (!m_undoOrder.isEmpty() && m_undoOrder.last() == editor)
        m_undoOrder.removeLast();
    m_redoOrder.append(editor);
    resyncRecorded(editor);
    emit changed();
}

void MeetingMinutesMergedUndoRedo::redo()
{
    MinutesEditorState *editor = pickForRedo();
    if (!editor)
        return;
    releaseAndUnfocusOther(editor);
    // The editor reports a redo as a transaction recorded for undo. Without this flag
    // onTransaction would take it for a new edit and clear the redo steps still left.
    m_redoing = true;
    editor->redo();
    m_redoing = false;
    focusEditor(editor);
    m_undoOrder.append(editor);
    if (!m_redoOrder.isEmpty() && m_redoOrder.last() == editor)
        m_redoOrder.removeLast();
    resyncRecorded(editor);
    emit changed();
}

void clearTableEditingChrome(MinutesEditorState &state)
{
    if (MeetingMinutesEditorBridge::isInTable(state))
        state.setSelection(std::nullopt);
}

void releaseEditorEditingState(MinutesEditorState &state)
{
    clearTableEditingChrome(state);
    state.setSelection(std::nullopt);
}

} // namespace vexo
