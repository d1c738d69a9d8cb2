#pragma once

#include <QPlainTextEdit>

namespace vexo {

// A plain-text field whose hint and typed text start at the window's start edge: the right one
// in a right-to-left window, Latin text included. The plain-text layout takes its alignment
// unmirrored and its own placeholder keeps to the left, so both are set here from the widget's
// layout direction and follow a live change of it. Each typed paragraph reads in its own
// direction (painting, caret and hit-testing alike). UI thread only.
class StartEdgePlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit StartEdgePlainTextEdit(QWidget *parent = nullptr);

    // Shown, dimmed, while the field is empty and no composition is under way.
    void setHintText(const QString &hint);
    [[nodiscard]] const QString &hintText() const { return m_hint; }
    // Where the hint is painted in the viewport, for a test or a look.
    [[nodiscard]] QRect hintRect() const;
    // An input-method composition is under way.
    [[nodiscard]] bool isComposing() const { return m_composing; }
    // One line's height as drawn: the typed text, or the hint while empty, measured with the fonts
    // that draw it. Scripts the primary font lacks (Arabic, Thai) come from fallback fonts with
    // taller lines than the primary font's own line spacing.
    [[nodiscard]] int shownLineHeight() const;

protected:
    // The hint changed (a field that sizes itself by its lines measures again).
    virtual void hintChanged() {}

    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followLayoutDirection();
    [[nodiscard]] QRect hintArea() const;

    QString m_hint;
    bool m_composing = false;
};

} // namespace vexo
