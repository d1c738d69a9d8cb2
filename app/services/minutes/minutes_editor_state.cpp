/*
 * Runs every document change through apply(), which announces it, performs it, files the inverse
 * operations in the history and announces the result. Undo and redo take an item from the history
 * and replay it as an ordinary transaction, so views follow them through the same signals.
 */
#include "services/minutes/minutes_editor_state.h"

#include <QElapsedTimer>

namespace vexo {

namespace {

std::function<qint64()> steadyClock()
{
    // Shared because std::function copies its callable; all copies keep the same starting point.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

MinutesEditorState::MinutesEditorState(MinutesDocument document, std::function<qint64()> now, QObject *parent)
    : QObject(parent)
    , m_document(std::move(document))
    , m_undo(now ? std::move(now) : steadyClock())
{
}

void MinutesEditorState::setSelection(const std::optional<MinutesSelection> &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void MinutesEditorState::apply(const MinutesTransaction &transaction, MinutesApplyOptions options)
{
    if (transaction.isEmpty())
        return;
    emit transactionStarting(transaction, options);
    // Read before the selection moves, so the history item can bring back the selection that
    // belonged to the old content.
    const std::optional<MinutesSelection> before = m_selection;
    std::vector<MinutesOperation> inverse = applyMinutesOperations(m_document, transaction.operations);
    switch (options.recording) {
    case MinutesHistoryRecording::undo:
        // A redo also records into the undo side, but through recordRedone(), so the manager can
        // tell it from a new edit.
        if (m_redoing)
            m_undo.recordRedone(std::move(inverse), before);
        else
            m_undo.recordUndo(std::move(inverse), before);
        break;
    case MinutesHistoryRecording::redo:
        m_undo.recordRedo(std::move(inverse), before);
        break;
    case MinutesHistoryRecording::none:
        break;
    }
    // The document already has its new content when selectionChanged fires, and transactionApplied
    // follows after that.
    if (options.updateSelection && transaction.selectionAfter)
        setSelection(transaction.selectionAfter);
    emit transactionApplied(transaction, options);
}

void MinutesEditorState::undo()
{
    if (std::optional<MinutesHistoryItem> item = m_undo.takeUndo())
        replay(*item, MinutesHistoryRecording::redo);
}

void MinutesEditorState::redo()
{
    if (std::optional<MinutesHistoryItem> item = m_undo.takeRedo()) {
        // Set only around the replay, because apply() reads it to choose the recording call.
        m_redoing = true;
        replay(*item, MinutesHistoryRecording::undo);
        m_redoing = false;
    }
}

// The recording names the opposite side of the history: undoing files its inverse for redo, and
// redoing files it for undo.
void MinutesEditorState::replay(const MinutesHistoryItem &item, MinutesHistoryRecording recording)
{
    MinutesTransaction transaction;
    transaction.operations = item.operations;
    transaction.selectionAfter = item.selection;
    apply(transaction, MinutesApplyOptions { recording, true });
}

} // namespace vexo
