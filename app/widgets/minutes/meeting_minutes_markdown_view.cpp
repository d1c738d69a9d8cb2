/*
 * Shows minutes Markdown in a read-only text edit without scroll bars that takes its height from
 * its document. render parses the Markdown, writes it into the document and has the picture object
 * add its characters; it runs for a new text, a theme change or a change of direction. A new width
 * or a settled picture goes to fitHeight instead, which measures through heightForWidth and fixes
 * the widget's height.
 */
#include "widgets/minutes/meeting_minutes_markdown_view.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/minutes/meeting_minutes_markdown_images.h"
#include "widgets/minutes/minutes_text_style.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace vexo {

MeetingMinutesMarkdownView::MeetingMinutesMarkdownView(const QString &markdown, QWidget *parent)
    : QTextEdit(parent)
    , m_markdown(markdown)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    // The app's style dresses every QTextEdit as an input field (border and padding); this is
    // read-only text that must take exactly its document's height.
    setStyleSheet(QStringLiteral("QTextEdit { border: none; padding: 0px; background: transparent; }"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // render uses this object, so it must exist before the first render and before a theme change
    // can ask for one.
    m_images = new MeetingMinutesMarkdownImages(this);
    connect(m_images, &MeetingMinutesMarkdownImages::resized, this, &MeetingMinutesMarkdownView::fitHeight);
    VexoThemeScope::follow(this, [this] { render(); });
    render();
}

void MeetingMinutesMarkdownView::setMarkdownText(const QString &markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    render();
}

void MeetingMinutesMarkdownView::render()
{
    MinutesTextDocumentStyle style = minutesTextDocumentStyle(this);
    // No handles here: the table may use the whole width.
    style.tableGutter = 0;
    MinutesTextDocumentAdapter::render(MeetingMinutesEditorBridge::documentFromMarkdown(m_markdown), *document(), style);
    // Looks for image blocks in the rendered document, so it has to follow the adapter's render.
    m_images->placeInto(*document());
    updateGeometry();
}

void MeetingMinutesMarkdownView::fitHeight()
{
    const int wanted = heightForWidth(viewport()->width());
    // A new fixed height causes a resize, which calls this method again; the comparison ends that
    // round.
    if (wanted != height())
        setFixedHeight(wanted);
    updateGeometry();
    viewport()->update();
}

// Lays the document out at the asked width, reads the height and puts the old width back, so that
// a question from a layout leaves the document's own width unchanged. The height is rounded up and
// gets 2 more: 100.2 gives 103.
int MeetingMinutesMarkdownView::heightForWidth(int width) const
{
    QTextDocument *text = document();
    const qreal before = text->textWidth();
    text->setTextWidth(width);
    const int height = static_cast<int>(std::ceil(text->documentLayout()->documentSize().height())) + 2;
    text->setTextWidth(before);
    return height;
}

QSize MeetingMinutesMarkdownView::sizeHint() const
{
    // A view not laid out yet can be very narrow, and measuring at that width would ask for far
    // too much height.
    const int width = std::max(this->width(), 200);
    return { width, heightForWidth(width) };
}

void MeetingMinutesMarkdownView::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    // The pictures follow the window's direction after a language switch.
    if (event->type() == QEvent::LayoutDirectionChange)
        render();
}

void MeetingMinutesMarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void MeetingMinutesMarkdownView::wheelEvent(QWheelEvent *event)
{
    // An ignored wheel event goes on to the parent, which lets the page around the view scroll.
    event->ignore();
}

void MeetingMinutesMarkdownView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // Text edits paint on their viewport, so the painter opens there, after the base class has
    // drawn the text.
    QPainter painter(viewport());
    paintMinutesQuoteBars(painter, *document(), minutesTextDocumentStyle(this));
}

} // namespace vexo
