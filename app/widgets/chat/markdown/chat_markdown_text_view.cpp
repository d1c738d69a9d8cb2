#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include "services/chat/render/chat_markdown_latex.h"
#include "widgets/chat/markdown/chat_formula_images.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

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
                              const ChatMarkdownTextLook &look, const ChatMarkdownConfig &config,
                              std::vector<ChatMarkdownFormulaSpot> *spots)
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
        const int start = cursor.position();
        cursor.insertText(text, format);
        if (spots && piece.kind == ChatMarkdownInlineKind::formula && piece.link.isEmpty()) {
            const QString tex = normalizeVexoMarkdownLatexContent(piece.formula.content.trimmed());
            if (!tex.isEmpty())
                spots->push_back({start, cursor.position(), tex, !piece.formula.isInline});
        }
    }
}

ChatMarkdownTextView::ChatMarkdownTextView(const ChatMarkdownInlines &inlines, const ChatMarkdownTextLook &look,
                                           const ChatMarkdownConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_document(new QTextDocument(this))
{
    fillChatMarkdownDocument(*m_document, inlines, look, config, &m_spots);
    finishSetup(look.wrap);
    m_formulaColor = look.style.color;
    m_formulaFont = look.style.toFont();
    typesetFormulas();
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

bool ChatMarkdownTextView::event(QEvent *event)
{
    // Paragraph parts and formula blocks are built before they join the reply: look for the
    // window's formulas again once placed or shown.
    const QEvent::Type type = event->type();
    if ((type == QEvent::ParentChange || type == QEvent::Polish || type == QEvent::Show) && !m_spots.empty())
        typesetFormulas();
    return QWidget::event(event);
}

void ChatMarkdownTextView::typesetFormulas()
{
    ChatFormulaImages *images = m_spots.empty() ? nullptr : ChatFormulaImages::of(this);
    if (!images)
        return;
    const std::vector<ChatMarkdownFormulaSpot> spots = std::exchange(m_spots, {});
    const ChatFormulaLook formulaLook{.fontPx = double(QFontInfo(m_formulaFont).pixelSize()),
                                      .devicePixelRatio = devicePixelRatioF(),
                                      .color = m_formulaColor ? m_formulaColor->toQColor() : palette().color(QPalette::Text)};
    // From the last to the first, so drawing one never moves the spots still to come.
    bool drawn = false;
    for (auto spot = spots.rbegin(); spot != spots.rend(); ++spot) {
        QTextCursor source(m_document);
        source.setPosition(spot->start);
        source.setPosition(spot->end, QTextCursor::KeepAnchor);
        if (const std::optional<QImage> image = images->find(spot->tex, spot->display, formulaLook)) {
            showFormula(source, *image);
            drawn = true;
            continue;
        }
        m_formulas.push_back({source, spot->tex, spot->display});
    }
    if (drawn)
        relayoutAfterFormula();
    for (const PendingFormula &pending : m_formulas) {
        images->request(pending.tex, pending.display, formulaLook, this, [this, source = pending.source](const QImage &image) {
            if (image.isNull())
                return;
            std::erase_if(m_formulas, [&](const PendingFormula &p) { return p.source == source; });
            showFormula(source, image);
            relayoutAfterFormula();
            emit formulaDrawn();
        });
    }
}

void ChatMarkdownTextView::relayoutAfterFormula()
{
    m_naturalSize = QSize();
    m_heights.fill({0, 0});
    if (!m_wrap)
        setFixedSize(sizeHint());
    updateGeometry();
    update();
}

void ChatMarkdownTextView::showFormula(const QTextCursor &source, const QImage &image)
{
    const QUrl name(QStringLiteral("vexo-formula:%1").arg(++m_formulaImages));
    m_document->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    const QSizeF logical = image.deviceIndependentSize();
    format.setWidth(logical.width());
    format.setHeight(logical.height());
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    QTextCursor replace = source;
    replace.insertImage(format);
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
    for (const auto &[known, height] : m_heights) {
        if (known == width)
            return height;
    }
    if (m_document->textWidth() != width)
        m_document->setTextWidth(width);
    const int height = int(std::ceil(m_document->size().height()));
    m_heights[m_nextHeight++ % m_heights.size()] = {width, height};
    return height;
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
