#pragma once

#include "widgets/base/vexo_selectable_text.h"

#include <QImage>
#include <QWidget>

class QScrollArea;

namespace vexo {

class ChatMarkdown;
struct ChatDiagramDrawing;

// A reply's Mermaid diagram, drawn by the window's ChatDiagramRenderer, inside a horizontal
// scroll. Until the diagram is drawn, and for good when it cannot be (no renderer, a syntax
// error, the time limit), its text shows as a code block. Another colour scheme draws it again.
// Drawn, it is one text of the page's selection, whole or not at all: it copies its text as the
// code block copies it, so a copy is the same before and after the drawing comes.
class ChatDiagramView : public QWidget, public VexoSelectableText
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
    // What a diagram of this text copies, drawn or shown as its code block.
    [[nodiscard]] static QString copiedTextOf(const QString &text);

    [[nodiscard]] bool selectsText() const override { return showsDiagram(); }
    void selectTextUpTo(bool fromStart, QPointF at) override;
    void selectWholeText() override;
    void clearSelectedText() override;
    [[nodiscard]] bool hasSelectedText() const override { return m_selected; }
    [[nodiscard]] QString selectedText() const override;

signals:
    // The drawing replaced the code block, or the code block stays for good.
    void settled();

protected:
    bool event(QEvent *event) override;

private:
    void request();
    void showDrawing(const ChatDiagramDrawing &drawing);
    void setSelected(bool selected);

    QString m_text;
    ChatMarkdown *m_code = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_canvas = nullptr;
    QImage m_image;
    bool m_requested = false;
    bool m_selected = false;
    int m_generation = 0;
};

} // namespace vexo
