#pragma once

#include "services/minutes/minutes_editor_state.h"
#include "widgets/minutes/minutes_text_document_adapter.h"

#include <QObject>

class QTextEdit;

namespace vexo {

// Keeps a QTextEdit and a minutes editor state in step. What the user types in the QTextEdit
// becomes undoable transactions of the state (one per change, joined by the state's history);
// transactions applied to the state from elsewhere (commands, undo, redo, paste) redraw the
// QTextEdit from the state. The QTextEdit's own undo stays off. Main thread only.
class MinutesEditorBinding : public QObject
{
    Q_OBJECT

public:
    MinutesEditorBinding(MinutesEditorState &state, QTextEdit &edit, MinutesTextDocumentStyle style, QObject *parent = nullptr);

    [[nodiscard]] MinutesEditorState &state() const { return m_state; }
    [[nodiscard]] const MinutesTextDocumentReading &reading() const { return m_reading; }
    void setStyle(const MinutesTextDocumentStyle &style);
    // Draws the state's document again and puts the cursor where the state's selection is.
    void rerender();
    // Takes the user's latest typing into the state now (normally done on every change).
    void syncFromDocument();

signals:
    // The QTextEdit was redrawn from the state.
    void rerendered();

private:
    void syncSelectionFromCursor();
    void applyStateSelection();
    [[nodiscard]] std::optional<MinutesSelection> selectionOfCursor() const;
    [[nodiscard]] MinutesTransaction transactionFor(const MinutesDocument &next) const;

    MinutesEditorState &m_state;
    QTextEdit &m_edit;
    MinutesTextDocumentStyle m_style;
    MinutesTextDocumentReading m_reading;
    int m_readRevision = -1;
    bool m_rendering = false;
    bool m_applying = false;
};

} // namespace vexo
