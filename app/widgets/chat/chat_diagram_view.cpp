/*
 * Shows a diagram's text as a code block and swaps it for a painted canvas once a drawing arrives.
 * request() looks up the renderer and hands it a callback into showDrawing(), which decides which
 * of the two child widgets is visible. A view can be built before a renderer can be found, so
 * event() tries again until one request has gone out. m_generation ties each callback to the
 * latest request, and whether m_image is null is what showsDiagram(), selectsText() and
 * diagramSize() answer from.
 */
#include "widgets/chat/chat_diagram_view.h"

#include "services/chat/render/chat_markdown_copied_text.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/chat/chat_diagram_renderer.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Paints the drawing at its own size.
class DiagramCanvas : public QWidget
{
public:
    explicit DiagramCanvas(QWidget *parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setImage(const QImage &image)
    {
        m_image = image;
        // The widget takes the logical size: an 800 × 400 image with a device pixel ratio of 2
        // gives a 400 × 200 canvas, which on a screen of that ratio is one image pixel per screen
        // pixel.
        setFixedSize(image.deviceIndependentSize().toSize());
        update();
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_image);
        if (m_selected) {
            painter.setOpacity(0.4);
            painter.fillRect(rect(), vexo(this).backgroundSelection.toQColor());
        }
    }

private:
    QImage m_image;
    bool m_selected = false;
};

QString codeBlockOf(const QString &text)
{
    return QStringLiteral("```\n") + text + QStringLiteral("\n```");
}

} // namespace

ChatDiagramView::ChatDiagramView(QString text, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("chat-diagram"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_code = new ChatMarkdown(codeBlockOf(m_text), false, this);
    layout->addWidget(m_code);
    m_scroll = new QScrollArea(this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_canvas = new DiagramCanvas(m_scroll);
    m_scroll->setWidget(m_canvas);
    makeChatMarkdownScrollSeeThrough(*m_scroll);
    m_scroll->hide();
    layout->addWidget(m_scroll);
    // Another colour scheme: the drawing of that scheme (kept by the renderer when made before).
    VexoThemeScope::follow(this, [this] {
        if (m_requested)
            request();
    });
    request();
}

ChatDiagramView::~ChatDiagramView() = default;

QString ChatDiagramView::copiedTextOf(const QString &text)
{
    return chatMarkdownCopiedText(codeBlockOf(text), false);
}

void ChatDiagramView::selectTextUpTo(bool, QPointF)
{
    setSelected(true);
}

void ChatDiagramView::selectWholeText()
{
    setSelected(true);
}

void ChatDiagramView::clearSelectedText()
{
    setSelected(false);
}

QString ChatDiagramView::selectedText() const
{
    return m_selected ? copiedTextOf(m_text) : QString();
}

void ChatDiagramView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    static_cast<DiagramCanvas *>(m_canvas)->setSelected(selected);
}

bool ChatDiagramView::showsDiagram() const
{
    return !m_image.isNull();
}

QSize ChatDiagramView::diagramSize() const
{
    return showsDiagram() ? m_canvas->size() : QSize();
}

bool ChatDiagramView::event(QEvent *event)
{
    // Built before it joins the reply: look for the window's renderer once it is placed.
    const QEvent::Type type = event->type();
    if ((type == QEvent::ParentChange || type == QEvent::Polish || type == QEvent::Show) && !m_requested)
        request();
    return QWidget::event(event);
}

void ChatDiagramView::request()
{
    ChatDiagramRenderer *renderer = ChatDiagramRenderer::of(this);
    if (!renderer)
        return;
    // Set only once a renderer is found: while it is false, event() keeps trying and a theme
    // change requests nothing.
    m_requested = true;
    const bool dark = vexo(this).brightness == VexoBrightness::dark;
    // If the theme changes while request 1 is still drawing, request 2 raises m_generation to 2,
    // and the late callback carrying 1 is dropped instead of replacing the newer drawing.
    const int generation = ++m_generation;
    renderer->render(m_text, dark, devicePixelRatioF(), this, [this, generation](const ChatDiagramDrawing &drawing) {
        if (generation == m_generation)
            showDrawing(drawing);
    });
}

void ChatDiagramView::showDrawing(const ChatDiagramDrawing &drawing)
{
    m_image = drawing.image;
    if (m_image.isNull()) {
        setSelected(false); // the code block selects itself from now on
        m_scroll->hide();
        m_code->show();
    } else {
        static_cast<DiagramCanvas *>(m_canvas)->setImage(m_image);
        // The scroll bar's height is added because the vertical bar is off: a horizontal bar would
        // otherwise cover the bottom of the drawing with no way to scroll to it.
        m_scroll->setFixedHeight(m_canvas->height() + m_scroll->horizontalScrollBar()->sizeHint().height());
        m_code->hide();
        m_scroll->show();
    }
    updateGeometry();
    // Emitted last, so a slot already finds the right child shown and m_image up to date. A redraw
    // for another colour scheme emits it again.
    emit settled();
}

} // namespace vexo
