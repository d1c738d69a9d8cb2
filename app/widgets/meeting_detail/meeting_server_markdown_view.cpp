/*
 * Shows Markdown as transparent rich text at its full height, without scroll bars. Setting the
 * text converts it to HTML, and each resize measures the document at the new width and fixes the
 * widget's height to the result.
 */
#include "widgets/meeting_detail/meeting_server_markdown_view.h"

#include "services/meeting/meeting_server_markdown.h"
#include "theme/vexo_theme_scope.h"

#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace vexo {

MeetingServerMarkdownView::MeetingServerMarkdownView(const QString &markdown, QWidget *parent)
    : QTextBrowser(parent)
{
    // A clicked link only emits anchorClicked; the view itself does not navigate.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    VexoThemeScope::follow(this, [this] {
        QPalette p = palette();
        p.setColor(QPalette::Text, vexo(this).textPrimary.toQColor());
        setPalette(p);
    });
    setMarkdownText(markdown);
}

void MeetingServerMarkdownView::setMarkdownText(const QString &markdown)
{
    m_markdown = markdown;
    setHtml(meetingServerMarkdownHtml(markdown.trimmed()));
    updateGeometry();
}

QVariant MeetingServerMarkdownView::loadResource(int, const QUrl &)
{
    return {};
}

int MeetingServerMarkdownView::heightForWidth(int width) const
{
    // Measured on a clone, since a new text width on the live document would lay out the shown
    // text again during a const query.
    const std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setTextWidth(width);
    return int(doc->size().height()) + 2;
}

QSize MeetingServerMarkdownView::sizeHint() const
{
    const int width = std::max(this->width(), 200);
    return { width, heightForWidth(width) };
}

void MeetingServerMarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // Fixing the height causes another resize; at an unchanged width that one wants the height
    // already set, so the comparison ends the loop.
    const int wanted = heightForWidth(width());
    if (wanted != height())
        setFixedHeight(wanted);
}

} // namespace vexo
