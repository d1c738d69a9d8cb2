#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vexo {

// The text caret of a line or plain-text editor at a height of our own: Qt's editors let only the
// caret's width be set. The editor's caret is made zero wide and this overlay draws one where the
// editor's cursor stands, in the accent colour, `heightFactor` times the editor's font size high
// (14 px when the font gives none), blinking at the application's flash time. It shows only while
// the editor has the focus, can be edited and has nothing selected, as Qt's own caret does.
class VexoCaret : public QWidget
{
    Q_OBJECT

public:
    explicit VexoCaret(QWidget *editor, double heightFactor = 1.1);

    // Where the caret is drawn, in the editor's coordinates; empty while it is not wanted.
    [[nodiscard]] QRectF caretRect() const;
    // Whether the caret stands in its on phase of the blink now (false while not wanted).
    [[nodiscard]] bool isLit() const { return wanted() && m_lit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] bool wanted() const;
    // Where the editor's own cursor stands, in the editor's coordinates: its left edge and the
    // middle of its line.
    [[nodiscard]] QPointF cursorPoint() const;
    void restartBlink();

    QPointer<QWidget> m_editor;
    QWidget *m_surface;
    double m_heightFactor;
    QTimer m_blink;
    bool m_lit = true;
};

} // namespace vexo
