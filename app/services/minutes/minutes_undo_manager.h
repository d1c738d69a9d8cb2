#pragma once

#include "services/minutes/minutes_transaction.h"

#include <deque>
#include <functional>

namespace vexo {

// One undo or redo step: the operations that revert it and the selection to restore.
struct MinutesHistoryItem
{
    std::vector<MinutesOperation> operations;
    std::optional<MinutesSelection> selection;
    bool sealed = false;
    qint64 lastChangeMs = 0;
    // Tells items apart for those who remember one (never reused within a manager).
    quint64 serial = 0;
};

// The undo and redo stacks of one editor. Recorded changes join the top undo item until it is
// sealed, which happens once no change came for sealDelayMs.
class MinutesUndoManager
{
public:
    static constexpr qint64 sealDelayMs = 50;
    static constexpr size_t maxItems = 200;

    // now gives monotonic milliseconds.
    explicit MinutesUndoManager(std::function<qint64()> now);

    [[nodiscard]] bool canUndo() const { return !m_undo.empty(); }
    [[nodiscard]] bool canRedo() const { return !m_redo.empty(); }
    [[nodiscard]] size_t undoCount() const { return m_undo.size(); }
    [[nodiscard]] size_t redoCount() const { return m_redo.size(); }
    // The top undo item, or null; sealed() tells whether more changes can still join it.
    [[nodiscard]] const MinutesHistoryItem *topUndo() const { return m_undo.empty() ? nullptr : &m_undo.back(); }
    [[nodiscard]] bool isTopUndoSealed() const;

    // A user change: joins the open top item or opens a new one (which empties the redo stack).
    void recordUndo(std::vector<MinutesOperation> inverse, const std::optional<MinutesSelection> &selectionBefore);
    // The change applied by an undo, as one sealed redo step.
    void recordRedo(std::vector<MinutesOperation> inverse, const std::optional<MinutesSelection> &selectionBefore);
    // The change applied by a redo, as one sealed undo step; the redo stack stays.
    void recordRedone(std::vector<MinutesOperation> inverse, const std::optional<MinutesSelection> &selectionBefore);

    [[nodiscard]] std::optional<MinutesHistoryItem> takeUndo();
    [[nodiscard]] std::optional<MinutesHistoryItem> takeRedo();
    void sealTop();
    void clearRedo() { m_redo.clear(); }

private:
    void push(std::deque<MinutesHistoryItem> &stack, MinutesHistoryItem item);
    static std::optional<MinutesHistoryItem> takeTop(std::deque<MinutesHistoryItem> &stack);

    std::function<qint64()> m_now;
    std::deque<MinutesHistoryItem> m_undo;
    std::deque<MinutesHistoryItem> m_redo;
    quint64 m_nextSerial = 1;
};

} // namespace vexo
