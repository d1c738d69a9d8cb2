#pragma once

#include <QPlainTextEdit>

namespace vexo {

// The composer's multi-line field: Enter sends, Shift+Enter breaks the line, an input-method
// composition keeps every key, and the field grows from one to ten lines before it scrolls.
class ComposerTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int maxVisibleLines = 10;

    explicit ComposerTextEdit(QWidget *parent = nullptr);

    void setHintText(const QString &hint) { setPlaceholderText(hint); }
    // Replaces the selection (or appends without one) with a line break; the caret follows it.
    void insertNewlineAtSelection();
    // An input-method composition is under way.
    [[nodiscard]] bool isComposing() const { return m_composing; }
    [[nodiscard]] int visibleLines() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // Enter (or Numpad Enter) went down without Shift, outside a composition.
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void updateHeight();

    bool m_composing = false;
};

} // namespace vexo
