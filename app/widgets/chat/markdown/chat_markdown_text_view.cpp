#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include "services/chat/render/chat_markdown_latex.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_document_selection.h"
#include "widgets/chat/markdown/chat_formula_images.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr double kInlineFormulaOpacity = 0.72;
// The source text a typeset formula's image stands for, which a copy gives.
constexpr int kFormulaSourceProperty = QTextFormat::UserProperty + 1;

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
    // Shown, never edited: no undo history to record.
    document.setUndoRedoEnabled(false);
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
    // One edit: the text is laid out once when it is whole, not again after every piece.
    cursor.beginEditBlock();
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
    cursor.endEditBlock();
}

ChatMarkdownTextView::ChatMarkdownTextView(const ChatMarkdownInlines &inlines, const ChatMarkdownTextLook &look,
                                           const ChatMarkdownConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_document(new QTextDocument(this))
{
    if (look.wrap && look.width > 0)
        m_document->setTextWidth(look.width);
    fillChatMarkdownDocument(*m_document, inlines, placed(look), config, &m_spots);
    finishSetup(look.wrap);
    m_formulaColor = look.style.color;
    m_formulaFont = look.style.toFont();
    typesetFormulas();
}

ChatMarkdownTextView::ChatMarkdownTextView(const QString &plain, const ChatMarkdownTextLook &look, QWidget *parent)
    : QWidget(parent)
    , m_document(new QTextDocument(this))
{
    fillPlain(plain, look);
    finishSetup(look.wrap);
}

ChatMarkdownTextView::~ChatMarkdownTextView() = default;

ChatMarkdownTextLook ChatMarkdownTextView::placed(const ChatMarkdownTextLook &look)
{
    m_alignment = look.alignment;
    ChatMarkdownTextLook out = look;
    out.alignment = QStyle::visualAlignment(layoutDirection(), look.alignment);
    return out;
}

void ChatMarkdownTextView::alignToStartEdge()
{
    const Qt::Alignment wanted = QStyle::visualAlignment(layoutDirection(), m_alignment);
    if (m_document->isEmpty() || m_document->begin().blockFormat().alignment() == wanted)
        return;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        QTextBlockFormat format = block.blockFormat();
        format.setAlignment(wanted);
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    ++m_layouts;
    relayout();
}

void ChatMarkdownTextView::fillPlain(const QString &plain, const ChatMarkdownTextLook &given)
{
    const ChatMarkdownTextLook look = placed(given);
    prepareMarkdownDocument(*m_document, look);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.setBlockFormat(markdownBlockFormat(look));
    QString text = plain;
    text.replace(u'\n', QChar::LineSeparator);
    cursor.insertText(text, markdownCharFormat(look.style));
    cursor.endEditBlock();
}

bool chatMarkdownHoldsFormula(const ChatMarkdownInlines &inlines)
{
    return std::any_of(inlines.begin(), inlines.end(),
                       [](const ChatMarkdownInline &piece) { return piece.kind == ChatMarkdownInlineKind::formula; });
}

bool ChatMarkdownTextView::setInlines(const ChatMarkdownInlines &inlines, const ChatMarkdownTextLook &look,
                                      const ChatMarkdownConfig &config)
{
    if (look.wrap != m_wrap || m_formulaImages > 0 || !m_formulas.empty() || !m_spots.empty() || chatMarkdownHoldsFormula(inlines))
        return false;
    clearForNewText();
    fillChatMarkdownDocument(*m_document, inlines, placed(look), config);
    ++m_layouts; // filling it in lays it out
    relayout();
    return true;
}

void ChatMarkdownTextView::setPlainText(const QString &plain, const ChatMarkdownTextLook &look)
{
    clearForNewText();
    fillPlain(plain, look);
    ++m_layouts;
    relayout();
}

void ChatMarkdownTextView::clearForNewText()
{
    m_document->clear();
    // A wrapping text is filled in at the width it is shown at, which lays it out there once: the
    // height and size hint the layout asks for next and the paint all read that layout. A text
    // that does not wrap is laid out at its natural width, which is its size.
    if (!m_wrap || width() <= 0)
        measureAt(-1);
    else
        measureAt(width());
}

void ChatMarkdownTextView::finishSetup(bool wrap)
{
    // Whatever changes how the text looks (a highlighter's colours, an image in place of a
    // formula) lays it out again, and that drawing is no longer the one to show. Making the
    // layout lays the text out.
    ++m_layouts;
    connect(m_document->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] {
        forgetDrawing();
        update();
    });
    m_wrap = wrap;
    setMouseTracking(true);
    // A press takes the keyboard, so Ctrl+C copies what it selected.
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    if (!wrap)
        setFixedSize(sizeHint());
}

bool ChatMarkdownTextView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal:
        forgetDrawing();
        break;
    case QEvent::LayoutDirectionChange:
        forgetDrawing();
        alignToStartEdge();
        break;
    default:
        break;
    }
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
    if (drawn) {
        relayout();
        // Those around it (a formula block's scroll, a table's cells) fit the formula's size.
        emit formulaDrawn();
    }
    for (const PendingFormula &pending : m_formulas) {
        images->request(pending.tex, pending.display, formulaLook, this, [this, source = pending.source](const QImage &image) {
            if (image.isNull())
                return;
            std::erase_if(m_formulas, [&](const PendingFormula &p) { return p.source == source; });
            showFormula(source, image);
            relayout();
            emit formulaDrawn();
        });
    }
}

void ChatMarkdownTextView::forgetDrawing()
{
    m_drawing.forget();
}

void ChatMarkdownTextView::measureAt(qreal width) const
{
    // Setting the width lays the whole text out again, even at the width it has.
    if (m_document->textWidth() == width)
        return;
    const QSignalBlocker quiet(m_document->documentLayout());
    m_document->setTextWidth(width);
    if (!m_document->isEmpty())
        ++m_layouts;
}

void ChatMarkdownTextView::relayout()
{
    // Laid out at its width when it is measured or drawn there, not here as well.
    forgetDrawing();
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
    QString shown = source.selectedText();
    shown.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
    format.setProperty(kFormulaSourceProperty, shown);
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
    // Until the text changes, one answer per width holds; layouts ask many times per pass.
    width = std::max(1, width);
    for (const auto &[known, height] : m_heights) {
        if (known == width)
            return height;
    }
    if (m_document->textWidth() != width)
        measureAt(width);
    const int height = int(std::ceil(m_document->size().height()));
    m_heights[m_nextHeight++ % m_heights.size()] = {width, height};
    return height;
}

QSize ChatMarkdownTextView::sizeHint() const
{
    if (!m_naturalSize.isValid()) {
        // A wrapping text already laid out at a width prefers that width and answers from that
        // layout: laying it out again at its natural width only for the hint doubled the work of
        // every change, and a box around it asks its height at the width it hints. Otherwise it is
        // left at its natural width: whatever needs another one sets it (a measure, a paint).
        if (!m_wrap || m_document->textWidth() <= 0)
            measureAt(-1);
        m_hintWidth = m_document->textWidth();
        const qreal width = m_hintWidth > 0 ? m_hintWidth : m_document->idealWidth();
        m_naturalSize = QSize(int(std::ceil(width)), int(std::ceil(m_document->size().height())));
    }
    return m_naturalSize;
}

QSize ChatMarkdownTextView::minimumSizeHint() const
{
    return m_wrap ? QSize(0, 0) : sizeHint();
}

void ChatMarkdownTextView::layOutAtOwnWidth() const
{
    if (m_wrap && width() > 0)
        measureAt(width());
}

qreal ChatMarkdownTextView::firstBaseline() const
{
    layOutAtOwnWidth();
    const QTextBlock block = m_document->firstBlock();
    const QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    if (!layout || layout->lineCount() == 0)
        return 0;
    const QTextLine line = layout->lineAt(0);
    return m_document->documentLayout()->blockBoundingRect(block).top() + line.y() + line.ascent();
}

QString ChatMarkdownTextView::linkAt(QPoint point) const
{
    layOutAtOwnWidth();
    return m_document->documentLayout()->anchorAt(point);
}

void ChatMarkdownTextView::paintEvent(QPaintEvent *event)
{
    // A measure at another width may have left the text laid out there.
    layOutAtOwnWidth();
    QPainter painter(this);
    m_drawing.paint(*this, painter, event->rect(), [this](QPainter &into, const QRect &rect, bool kept) {
        std::optional<QSignalBlocker> quiet;
        if (kept)
            quiet.emplace(m_document->documentLayout());
        // As QTextDocument::drawContents, with the selection.
        QAbstractTextDocumentLayout::PaintContext context;
        into.save();
        if (rect.isValid()) {
            into.setClipRect(rect);
            context.clip = rect;
        }
        if (const auto [start, end] = selectedSpan(); end > start) {
            const VexoColors &colors = vexo(this);
            context.selections.append(vexoDocumentSelection(*m_document, {start, end}, colors.backgroundSelection.toQColor(),
                                                            colors.textSelection.toQColor()));
        }
        m_document->documentLayout()->draw(&into, context);
        into.restore();
    });
}

void ChatMarkdownTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_wrap && m_document->textWidth() != width())
        measureAt(width());
    // A hint read at another width, or at the natural one before the view had a width (built
    // hidden, as a finished reply is), is that width's height, which the layouts hold the text
    // to: at this width it is asked again.
    if (m_wrap && m_naturalSize.isValid() && m_hintWidth != width()) {
        m_naturalSize = QSize();
        updateGeometry();
    }
    forgetDrawing();
}

int ChatMarkdownTextView::textLength() const
{
    return std::max(0, m_document->characterCount() - 1);
}

int ChatMarkdownTextView::offsetAt(QPointF at) const
{
    layOutAtOwnWidth();
    return vexoDocumentOffsetAt(*m_document, at, textLength());
}

std::pair<int, int> ChatMarkdownTextView::selectedSpan() const
{
    if (!m_selection)
        return {0, 0};
    // The text may have changed under the selection (a block that grew while streaming).
    const int length = textLength();
    const int anchor = std::clamp(m_selection->anchor, 0, length);
    const int cursor = std::clamp(m_selection->cursor, 0, length);
    return {std::min(anchor, cursor), std::max(anchor, cursor)};
}

void ChatMarkdownTextView::setSelection(std::optional<TextSelection> selection)
{
    const std::pair<int, int> before = selectedSpan();
    m_selection = selection;
    if (selectedSpan() == before)
        return;
    forgetDrawing();
    update();
}

void ChatMarkdownTextView::selectTextUpTo(bool fromStart, QPointF at)
{
    setSelection(TextSelection{fromStart ? 0 : textLength(), offsetAt(at)});
}

void ChatMarkdownTextView::selectWholeText()
{
    setSelection(TextSelection{0, textLength()});
}

void ChatMarkdownTextView::clearSelectedText()
{
    m_selecting = false;
    setSelection(std::nullopt);
}

QVariant ChatMarkdownTextView::selectionState() const
{
    return hasSelectedText() ? QVariant(QPoint(m_selection->anchor, m_selection->cursor)) : QVariant();
}

void ChatMarkdownTextView::restoreSelection(const QVariant &state)
{
    if (state.typeId() == QMetaType::QPoint)
        setSelection(TextSelection{state.toPoint().x(), state.toPoint().y()});
}

bool ChatMarkdownTextView::hasSelectedText() const
{
    const auto [start, end] = selectedSpan();
    return end > start;
}

QString ChatMarkdownTextView::selectedText() const
{
    const auto [start, end] = selectedSpan();
    QString text;
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        if (block.position() > start)
            text += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && format.hasProperty(kFormulaSourceProperty)) {
                for (int i = from; i < to; ++i)
                    text += format.property(kFormulaSourceProperty).toString();
                continue;
            }
            text += fragment.text().mid(from - fragment.position(), to - from);
        }
    }
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void ChatMarkdownTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on a link opens it on release unless the pointer moved on to select.
    m_linkPress.press(*event, linkAt(event->position().toPoint()));
    m_selecting = true;
    m_pressAt = event->position().toPoint();
    const int at = offsetAt(event->position());
    setSelection(TextSelection{at, at});
    event->accept();
}

void ChatMarkdownTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool selected = hasSelectedText();
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
    if (const QString link = m_linkPress.release(*event, linkAt(event->position().toPoint())); !link.isEmpty() && !selected)
        emit linkActivated(link);
    else
        QWidget::mouseReleaseEvent(event);
}

void ChatMarkdownTextView::mouseMoveEvent(QMouseEvent *event)
{
    const QString link = linkAt(event->position().toPoint());
    setCursor(link.isEmpty() ? Qt::IBeamCursor : ChatMarkdownLinkPress::cursorOver(link));
    if (m_selecting && m_selection && (event->buttons() & Qt::LeftButton)) {
        // A hand's tremble on a click selects nothing.
        if (hasSelectedText() || (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
            setSelection(TextSelection{m_selection->anchor, offsetAt(event->position())});
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ChatMarkdownTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    QTextCursor word(m_document);
    word.setPosition(offsetAt(event->position()));
    word.select(QTextCursor::WordUnderCursor);
    m_selecting = false;
    setSelection(TextSelection{word.anchor(), word.position()});
    event->accept();
}

void ChatMarkdownTextView::keyPressEvent(QKeyEvent *event)
{
    // Outside a page's selection area the view copies its own selection.
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectWholeText();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vexo
