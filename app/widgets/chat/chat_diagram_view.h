#pragma once

#include <QImage>
#include <QWidget>

class QScrollArea;

namespace vexo {

class ChatMarkdown;
struct ChatDiagramDrawing;

// A reply's Mermaid diagram, drawn by the window's ChatDiagramRenderer, inside a horizontal
// scroll. Until the diagram is drawn, and for good when it cannot be (no renderer, a syntax
// error, the time limit), its text shows as a code block. Another colour scheme draws it again.
class ChatDiagramView : public QWidget
{
    Q_OBJECT

public:
    // text: the diagram's text without its fences.
    explicit ChatDiagramView(QString text, QWidget *parent = nullptr);
    ~ChatDiagramView() override;

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] bool showsDiagram() const;
    // The drawing's size in the reply, empty while the code block shows.
    [[nodiscard]] QSize diagramSize() const;
    // The drawing shown (null while the code block shows).
    [[nodiscard]] const QImage &diagramImage() const { return m_image; }

signals:
    // The drawing replaced the code block, or the code block stays for good.
    void settled();

protected:
    bool event(QEvent *event) override;

private:
    void request();
    void showDrawing(const ChatDiagramDrawing &drawing);

    QString m_text;
    ChatMarkdown *m_code = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_canvas = nullptr;
    QImage m_image;
    bool m_requested = false;
    int m_generation = 0;
};

} // namespace vexo
