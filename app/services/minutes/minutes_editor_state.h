#pragma once

#include "services/minutes/minutes_undo_manager.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vexo {

// How a transaction goes into the history.
enum class MinutesHistoryRecording { undo, redo, none };

struct MinutesApplyOptions
{
    MinutesHistoryRecording recording = MinutesHistoryRecording::undo;
    bool updateSelection = true;
};

// One editor over a minutes document: the document, the selection, the undo history, and the
// notifications a view follows. Main thread only.
class MinutesEditorState : public QObject
{
    Q_OBJECT

public:
    // now gives monotonic milliseconds for the undo sealing; the default is the steady clock.
    explicit MinutesEditorState(MinutesDocument document, std::function<qint64()> now = {}, QObject *parent = nullptr);

    [[nodiscard]] const MinutesDocument &document() const { return m_document; }
    [[nodiscard]] const std::optional<MinutesSelection> &selection() const { return m_selection; }
    void setSelection(const std::optional<MinutesSelection> &selection);

    [[nodiscard]] MinutesUndoManager &undoManager() { return m_undo; }
    [[nodiscard]] const MinutesUndoManager &undoManager() const { return m_undo; }

    // Applies the transaction; an empty one changes nothing and notifies nobody.
    void apply(const MinutesTransaction &transaction, MinutesApplyOptions options = {});
    void undo();
    void redo();

signals:
    // Before and after every applied transaction, with the options it was applied with.
    void transactionStarting(const vexo::MinutesTransaction &transaction, vexo::MinutesApplyOptions options);
    void transactionApplied(const vexo::MinutesTransaction &transaction, vexo::MinutesApplyOptions options);
    void selectionChanged();

private:
    void replay(const MinutesHistoryItem &item, MinutesHistoryRecording recording);

    MinutesDocument m_document;
    std::optional<MinutesSelection> m_selection;
    MinutesUndoManager m_undo;
    bool m_redoing = false;
};

} // namespace vexo
