#pragma once

#include <QPlainTextEdit>

namespace vexo {

// The composer's multi-line field: Enter sends, Shift+Enter breaks the line, an input-method
// composition keeps every key, and the field grows from one to ten lines before it scrolls.
// The hint and the typed text start at the window's start edge: the right one in a
// right-to-left window (the plain-text layout and its own placeholder always keep to the left).
class ComposerTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int maxVisibleLines = 10;

    explicit ComposerTextEdit(QWidget *parent = nullptr);

    // Shown, dimmed, while the field is empty.
    void setHintText(const QString &hint);
    [[nodiscard]] const QString &hintText() const { return m_hint; }
    // Where the hint is painted in the viewport, for a test or a look.
    [[nodiscard]] QRect hintRect() const;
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
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateHeight();
    void followLayoutDirection();
    [[nodiscard]] Qt::Alignment hintAlignment() const;
    [[nodiscard]] QRect hintArea() const;

    QString m_hint;
    bool m_composing = false;
};

} // namespace vexo
