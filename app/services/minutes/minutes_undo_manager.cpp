/*
 * Keeps two bounded stacks of reversible steps, merging quick successive changes into one undo
 * step. A user change enters through recordUndo, which joins the open top item or starts a new
 * one. To undo, the caller takes an item with takeUndo, applies it and gives the inverse of that
 * to recordRedo; a redo goes the other way through takeRedo and recordRedone. Items below the top
 * of the undo stack are sealed.
 */
#include "services/minutes/minutes_undo_manager.h"

namespace vexo {

MinutesUndoManager::MinutesUndoManager(std::function<qint64()> now)
    : m_now(std::move(now))
{
}

bool MinutesUndoManager::isTopUndoSealed() const
{
    const MinutesHistoryItem *top = topUndo();
    // Each joined change restarts the delay: after changes at 1000 and 1049 ms, one at 1098 still
    // joins, while one at 1099 opens a new item.
    return !top || top->sealed || m_now() - top->lastChangeMs >= sealDelayMs;
}

void MinutesUndoManager::recordUndo(std::vector<MinutesOperation> inverse, const std::optional<MinutesSelection> &selectionBefore)
{
    if (inverse.empty())
        return;
    const qint64 now = m_now();
    if (!isTopUndoSealed()) {
        // The newer change must be reverted first.
        MinutesHistoryItem &top = m_undo.back();
        inverse.insert(inverse.end(), std::make_move_iterator(top.operations.begin()),
            std::make_move_iterator(top.operations.end()));
        // The item keeps the selection from before its first change, so selectionBefore is not
        // used here.
        top.operations = std::move(inverse);
        top.lastChangeMs = now;
        return;
    }
    // Otherwise undoing the new item could leave an open one on top, and the next change would
    // join that older step.
    if (!m_undo.empty())
        m_undo.back().sealed = true;
    m_redo.clear();
    push(m_undo, MinutesHistoryItem { std::move(inverse), selectionBefore, false, now });
}

void MinutesUndoManager::recordRedo(std::vector<MinutesOperation> inverse, const std::optional<MinutesSelection> &selectionBefore)
{
    if (!inverse.empty())
        push(m_redo, MinutesHistoryItem { std::move(inverse), selectionBefore, true, m_now() });
}

void MinutesUndoManager::recordRedone(std::vector<MinutesOperation> inverse, const std::optional<MinutesSelection> &selectionBefore)
{
    if (inverse.empty())
        return;
    sealTop();
    push(m_undo, MinutesHistoryItem { std::move(inverse), selectionBefore, true, m_now() });
}

std::optional<MinutesHistoryItem> MinutesUndoManager::takeUndo()
{
    return takeTop(m_undo);
}

std::optional<MinutesHistoryItem> MinutesUndoManager::takeRedo()
{
    return takeTop(m_redo);
}

std::optional<MinutesHistoryItem> MinutesUndoManager::takeTop(std::deque<MinutesHistoryItem> &stack)
{
    if (stack.empty())
        return std::nullopt;
    MinutesHistoryItem item = std::move(stack.back());
    stack.pop_back();
    return item;
}

void MinutesUndoManager::sealTop()
{
    if (!m_undo.empty())
        m_undo.back().sealed = true;
}

void MinutesUndoManager::push(std::deque<MinutesHistoryItem> &stack, MinutesHistoryItem item)
{
    item.serial = m_nextSerial++;
    stack.push_back(std::move(item));
    // Past the limit the oldest step goes: the 201st push drops the first item.
    if (stack.size() > maxItems)
        stack.pop_front();
}

} // namespace vexo
