#pragma once

#include "widgets/base/start_edge_plain_text_edit.h"

namespace vexo {

// The composer's multi-line field: Enter sends, Shift+Enter breaks the line, an input-method
// composition keeps every key, and the field grows from one to ten lines before it scrolls.
// The hint and the typed text start at the window's start edge.
class ComposerTextEdit : public StartEdgePlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int maxVisibleLines = 10;

    explicit ComposerTextEdit(QWidget *parent = nullptr);

    // Replaces the selection (or appends without one) with a line break; the caret follows it.
    void insertNewlineAtSelection();
    [[nodiscard]] int visibleLines() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // Enter (or Numpad Enter) went down without Shift, outside a composition.
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hintChanged() override;

private:
    void restyle();
    void updateHeight();
};

} // namespace vexo
