#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include "widgets/chat/markdown/chat_markdown_styles.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace vexo {

namespace {

constexpr double kInlineFormulaOpacity = 0.72;

QTextCharFormat markdownCharFormat(const VexoTextStyle &style)
{
    QTextCharFormat format;
    format.setFont(style.toFont(), QTextCharFormat::FontPropertiesAll);
    if (style.color)
        format.setForeground(style.color->toQColor());
    return format;
}

QTextBlockFormat markdownBlockFormat(const ChatMarkdownTextLook &look)
{
    QTextBlockFormat format;
    format.setAlignment(look.alignment);
    if (look.style.height)
        format.setLineHeight(*look.style.height * 100.0, QTextBlockFormat::ProportionalHeight);
    return format;
}

void prepareMarkdownDocument(QTextDocument &document, const ChatMarkdownTextLook &look)
{
    document.setDocumentMargin(0);
    document.setDefaultFont(look.style.toFont());
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(look.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    document.setDefaultTextOption(option);
}

} // namespace

void fillChatMarkdownDocument(QTextDocument &document, const ChatMarkdownInlines &inlines,
                              const ChatMarkdownTextLook &look, const ChatMarkdownConfig &config)
{
    prepareMarkdownDocument(document, look);
    QTextCursor cursor(&document);
    cursor.setBlockFormat(markdownBlockFormat(look));
    const QTextCharFormat base = markdownCharFormat(look.style);
    for (const ChatMarkdownInline &piece : inlines) {
        QTextCharFormat format = base;
        if (piece.formats & chatMarkdownBold)
            format.setFontWeight(QFont::DemiBold);
        if (piece.formats & chatMarkdownItalic)
            format.setFontItalic(true);
        if (piece.formats & chatMarkdownStrike)
            format.setFontStrikeOut(true);
        switch (piece.kind) {
        case ChatMarkdownInlineKind::lineBreak:
            cursor.insertText(QString(QChar::LineSeparator), format);
            continue;
        case ChatMarkdownInlineKind::code: {
            QTextCharFormat code = markdownCharFormat(config.inlineCode);
            code.setBackground(config.inlineCodeBackground.toQColor());
            format.merge(code);
            break;
        }
        case ChatMarkdownInlineKind::formula:
            if (!piece.formula.content.trimmed().isEmpty() && look.style.color)
                format.setForeground(look.style.color->withAlpha(look.style.color->a * kInlineFormulaOpacity).toQColor());
            break;
        case ChatMarkdownInlineKind::image:
            continue;
        case ChatMarkdownInlineKind::text:
            break;
        }
        if (!piece.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(piece.link);
            format.setForeground(config.linkColor.toQColor());
            format.setFontUnderline(true);
        }
        // Line breaks inside a piece (table cell breaks, raw HTML) stay breaks of the same block.
        QString text = piece.text;
        text.replace(u'\n', QChar::LineSeparator);
        cursor.insertText(text, format);
    }
}

ChatMarkdownTextView::ChatMarkdownTextView(const ChatMarkdownInlines &inlines, const ChatMarkdownTextLook &look,
                                           const ChatMarkdownConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_document(new QTextDocument(this))
{
    fillChatMarkdownDocument(*m_document, inlines, look, config);
    finishSetup(look.wrap);
}

ChatMarkdownTextView::ChatMarkdownTextView(const QString &plain, const ChatMarkdownTextLook &look, QWidget *parent)
    : QWidget(parent)
    , m_document(new QTextDocument(this))
{
    prepareMarkdownDocument(*m_document, look);
    QTextCursor cursor(m_document);
    cursor.setBlockFormat(markdownBlockFormat(look));
    QString text = plain;
    text.replace(u'\n', QChar::LineSeparator);
    cursor.insertText(text, markdownCharFormat(look.style));
    finishSetup(look.wrap);
}

ChatMarkdownTextView::~ChatMarkdownTextView() = default;

void ChatMarkdownTextView::finishSetup(bool wrap)
{
    m_wrap = wrap;
    setMouseTracking(true);
    QSizePolicy policy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    if (!wrap)
        setFixedSize(sizeHint());
}

QString ChatMarkdownTextView::plainText() const
{
    QString text = m_document->toPlainText();
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

int ChatMarkdownTextView::heightForWidth(int width) const
{
    if (!m_wrap)
        return sizeHint().height();
    // The text never changes, so one answer per width holds; layouts ask many times per pass.
    width = std::max(1, width);
    if (width != m_measuredWidth) {
        if (m_document->textWidth() != width)
            m_document->setTextWidth(width);
        m_measuredWidth = width;
        m_measuredHeight = int(std::ceil(m_document->size().height()));
    }
    return m_measuredHeight;
}

QSize ChatMarkdownTextView::sizeHint() const
{
    if (!m_naturalSize.isValid()) {
        const qreal saved = m_document->textWidth();
        m_document->setTextWidth(-1);
        m_naturalSize = QSize(int(std::ceil(m_document->idealWidth())), int(std::ceil(m_document->size().height())));
        m_document->setTextWidth(saved);
    }
    return m_naturalSize;
}

QSize ChatMarkdownTextView::minimumSizeHint() const
{
    return m_wrap ? QSize(0, 0) : sizeHint();
}

QString ChatMarkdownTextView::linkAt(QPoint point) const
{
    return m_document->documentLayout()->anchorAt(point);
}

void ChatMarkdownTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_document->drawContents(&painter, rect());
}

void ChatMarkdownTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_wrap && m_document->textWidth() != width())
        m_document->setTextWidth(width());
}

void ChatMarkdownTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : QString();
    if (m_pressedLink.isEmpty())
        QWidget::mousePressEvent(event);
}

void ChatMarkdownTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString link = linkAt(event->position().toPoint());
    const bool activate = event->button() == Qt::LeftButton && !link.isEmpty() && link == m_pressedLink;
    m_pressedLink.clear();
    if (activate)
        emit linkActivated(link);
    else
        QWidget::mouseReleaseEvent(event);
}

void ChatMarkdownTextView::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

} // namespace vexo
