#include "widgets/base/vexo_text.h"

#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
#include "widgets/base/vexo_document_selection.h"
#include "widgets/base/vexo_tabular_figures.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocumentFragment>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QPointer>

#include <cmath>

namespace vexo {

QString textVariantName(VexoTextVariant v)
{
    static const char *const names[] = {"display", "title", "titleSmall", "bodyLarge", "body",
                                        "nav",     "label", "caption",    "micro"};
    return QString::fromLatin1(names[int(v)]);
}

int textWeightValue(VexoTextWeight w)
{
    static const int weights[] = {400, 500, 600, 700};
    return weights[int(w)];
}

VexoColor textToneColor(const VexoColors &c, VexoTextTone tone)
{
    switch (tone) {
    case VexoTextTone::secondary:
        return c.textSecondary;
    case VexoTextTone::tertiary:
        return c.textTertiary;
    case VexoTextTone::meta:
        return c.textMeta;
    case VexoTextTone::disabled:
        return c.textDisabled;
    case VexoTextTone::inverse:
        return c.textInverse;
    case VexoTextTone::accent:
        return c.actionAccent;
    case VexoTextTone::danger:
        return c.statusDangerText;
    case VexoTextTone::success:
        return c.statusSuccessText;
    case VexoTextTone::warning:
        return c.statusWarningText;
    case VexoTextTone::primary:
        break;
    }
    return c.textPrimary;
}

namespace {

// The most lines drawn: maxLines, else one for an ellipsis (it cuts the text at the end of its
// first line), else no limit.
std::optional<int> lineCap(const VexoText::Options &options)
{
    if (options.maxLines && *options.maxLines > 0)
        return options.maxLines;
    if (options.ellipsis)
        return 1;
    return std::nullopt;
}

// The label's alignment made absolute for its direction, so that a selectable or rich text,
// which the label's own document places by its first letters' direction, starts at the
// window's start edge as the painted lines do.
void applyVexoTextAlignment(VexoText &text)
{
    const Qt::Alignment wanted = text.options().textAlign.value_or(Qt::AlignLeading | Qt::AlignVCenter);
    text.setAlignment(QStyle::visualAlignment(text.layoutDirection(), wanted) | Qt::AlignAbsolute);
}

// Re-aligns the label when its direction changes (a live language switch, a move into a
// window of the other direction); an alignment a caller set on the label stays as it is.
class VexoTextDirectionFollower : public QObject
{
public:
    explicit VexoTextDirectionFollower(VexoText &text) : QObject(&text), m_text(text) { text.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_text && event->type() == QEvent::LayoutDirectionChange
            && (m_text.alignment() & Qt::AlignAbsolute))
            applyVexoTextAlignment(m_text);
        return false;
    }

private:
    VexoText &m_text;
};

} // namespace

VexoText::VexoText(const QString &text, Options options, QWidget *parent)
    : QLabel(parent), m_options(std::move(options))
{
    setTextFormat(Qt::PlainText);
    setText(text);
    // The tone's colour is the window text. Left unset, the role follows the nearest background
    // role above (a scroll area's viewport gives Base, so Text): a selectable or rich text then
    // drew in a colour it never sets, which under a parent's style sheet stays what it was when
    // first polished (black, for a row built before it joined its window).
    setForegroundRole(QPalette::WindowText);
    new VexoTextDirectionFollower(*this); // owned by this
    VexoThemeScope::follow(this, [this] { applyStyle(); });
    applyStyle();
    applyVexoTextAlignment(*this);
}

void VexoText::setOptions(const Options &options)
{
    // Pages re-apply their state on every tick; restyling re-measures the text.
    if (options == m_options)
        return;
    const bool newAlignment = options.textAlign != m_options.textAlign;
    m_options = options;
    applyStyle();
    if (newAlignment)
        applyVexoTextAlignment(*this);
}

VexoTextStyle VexoText::baseStyle() const { return vexoType(this).forVariant(textVariantName(m_options.variant)); }

VexoTextStyle VexoText::resolvedStyle() const
{
    VexoTextStyle s = baseStyle();
    s.color = m_options.color.value_or(textToneColor(vexo(this), m_options.tone));
    s.fontWeight = textWeightValue(m_options.weight);
    if (m_options.lineHeight)
        s.height = *m_options.lineHeight;
    return s;
}

void VexoText::applyStyle()
{
    const VexoTextStyle s = resolvedStyle();
    m_styleLineHeight = s.lineHeightPx();
    QFont font = s.toFont();
    font.setUnderline(m_options.underline);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, s.color->toQColor());
    setPalette(pal);
    // Ours is absolute; one a caller set (a centred caption) outlives a restyle.
    if (alignment() & Qt::AlignAbsolute)
        applyVexoTextAlignment(*this);
    const std::optional<int> cap = lineCap(m_options);
    setWordWrap(cap != 1);
    if (cap) {
        const QMargins m = contentsMargins();
        setMaximumHeight(int(std::ceil(lineHeight() * *cap)) + m.top() + m.bottom());
    } else {
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    updateGeometry();
    update();
}

double VexoText::lineHeight() const
{
    // The role's own line height; the font's natural spacing only where the role gives none.
    return m_styleLineHeight ? *m_styleLineHeight : QFontMetricsF(font()).height();
}

bool VexoText::drawsOwnLines() const
{
    const bool plain = textFormat() == Qt::PlainText;
    const bool selectable = textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return plain && !selectable;
}

namespace {

struct WrappedLine
{
    QString text;
    double naturalWidth = 0;
};

// Breaks at word boundaries (anywhere in scripts without spaces); shortWidth, when set, is the
// width of the line before the last.
QList<WrappedLine> wrapParagraph(const QString &paragraph, const QFont &font, int width, int lineCount, double shortWidth,
                                 bool tabular)
{
    QList<WrappedLine> out;
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    if (tabular)
        layout.setFormats(tabularFigureFormats(paragraph, font));
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(shortWidth > 0 && out.size() == lineCount - 2 ? shortWidth : width);
        out.append({paragraph.mid(line.textStart(), line.textLength()), line.naturalTextWidth()});
    }
    layout.endLayout();
    return out;
}

// Characters other than punctuation: "い。" alone on a line is as lonely as "た".
int letterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    for (qsizetype start = 0, end = finder.toNextBoundary(); end > 0; start = end, end = finder.toNextBoundary()) {
        if (!text.at(start).isPunct())
            ++count;
    }
    return count;
}

// One lone character (with its punctuation) under a wrapped paragraph (a CJK or Thai sentence's last syllable) reads as
// cut off: the line before hands down its last breakable piece, keeping the number of lines.
QStringList wrappedWithoutOrphan(const QString &paragraph, const QFont &font, int width, bool tabular)
{
    const QList<WrappedLine> plain = wrapParagraph(paragraph, font, width, 0, 0, tabular);
    QList<WrappedLine> chosen = plain;
    if (plain.size() >= 2 && letterCount(plain.last().text.trimmed()) <= 1) {
        const double shorter = plain[plain.size() - 2].naturalWidth - 0.5;
        if (shorter > 0) {
            const QList<WrappedLine> balanced = wrapParagraph(paragraph, font, width, int(plain.size()), shorter, tabular);
            if (balanced.size() == plain.size() && letterCount(balanced[balanced.size() - 2].text.trimmed()) > 0)
                chosen = balanced;
        }
    }
    QStringList lines;
    for (const WrappedLine &line : chosen)
        lines << line.text;
    return lines;
}

} // namespace

const VexoText::BrokenLines &VexoText::brokenLines(int width) const
{
    const bool wrap = wordWrap();
    const bool tabular = m_options.tabularFigures;
    for (const std::optional<BrokenLines> &entry : m_brokenLines) {
        if (entry && entry->width == width && entry->wrap == wrap && entry->tabular == tabular && entry->text == text()
            && entry->font == font())
            return *entry;
    }
    BrokenLines broken{text(), font(), width, wrap, tabular, {}, {}, {}};
    const QStringList paragraphs = text().split(u'\n');
    int start = 0;
    for (const QString &paragraph : paragraphs) {
        const QStringList lines = width < 0 || !wrap || paragraph.isEmpty()
                                      ? QStringList{paragraph}
                                      : wrappedWithoutOrphan(paragraph, font(), width, tabular);
        const std::optional<Qt::LayoutDirection> direction = textReadingDirection(paragraph);
        int at = start;
        for (const QString &line : lines) {
            broken.lines << line;
            broken.directions << direction;
            broken.starts << at;
            at += int(line.size());
        }
        start += int(paragraph.size()) + 1;
    }
    std::optional<BrokenLines> &slot = m_brokenLines[m_nextBrokenLines];
    m_nextBrokenLines = (m_nextBrokenLines + 1) % int(m_brokenLines.size());
    slot = std::move(broken);
    return *slot;
}

QStringList VexoText::lines(int width) const { return brokenLines(width).lines; }

int VexoText::naturalWidth() const
{
    double widest = 0;
    for (const QString &paragraph : text().split(u'\n')) {
        for (const WrappedLine &line : wrapParagraph(paragraph, font(), QWIDGETSIZE_MAX, 0, 0, m_options.tabularFigures))
            widest = std::max(widest, line.naturalWidth);
    }
    return int(std::ceil(widest));
}

QList<Qt::LayoutDirection> VexoText::lineReadingDirections(int width) const
{
    QList<Qt::LayoutDirection> out;
    for (const std::optional<Qt::LayoutDirection> &direction : brokenLines(width).directions)
        out << direction.value_or(layoutDirection());
    return out;
}

int VexoText::lineCountForWidth(int width) const { return int(lines(width).size()); }

double VexoText::lineAdvance(const QString &line) const
{
    return m_options.tabularFigures ? tabularFigureAdvance(line, font()) : QFontMetricsF(font()).horizontalAdvance(line);
}

int VexoText::cappedLineCount(int count) const
{
    const std::optional<int> cap = lineCap(m_options);
    return cap ? std::min(count, *cap) : count;
}

bool VexoText::hasHeightForWidth() const { return drawsOwnLines() ? wordWrap() : QLabel::hasHeightForWidth(); }

bool VexoText::LabelHeight::sameState(const LabelHeight &other) const
{
    return width == other.width && format == other.format && wrap == other.wrap && margins == other.margins
        && margin == other.margin && indent == other.indent && alignment == other.alignment
        && direction == other.direction && text == other.text && font == other.font;
}

int VexoText::labelHeightForWidth(int width) const
{
    LabelHeight asked{.text = text(), .font = font(), .width = width, .format = textFormat(), .wrap = wordWrap(),
                      .margins = contentsMargins(), .margin = margin(), .indent = indent(), .alignment = alignment(),
                      .direction = layoutDirection()};
    for (const std::optional<LabelHeight> &known : m_labelHeights) {
        if (known && known->sameState(asked))
            return known->height;
    }
    asked.height = QLabel::heightForWidth(width);
    ++m_labelHeightsMeasured;
    const int height = asked.height;
    m_labelHeights[size_t(m_nextLabelHeight)] = std::move(asked);
    m_nextLabelHeight = (m_nextLabelHeight + 1) % int(m_labelHeights.size());
    return height;
}

int VexoText::heightForWidth(int width) const
{
    if (!drawsOwnLines())
        return labelHeightForWidth(width);
    const QMargins m = contentsMargins();
    const int inner = std::max(1, width - m.left() - m.right());
    return int(std::ceil(cappedLineCount(lineCountForWidth(inner)) * lineHeight())) + m.top() + m.bottom();
}

QSize VexoText::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    if (!drawsOwnLines())
        return hint;
    const QMargins m = contentsMargins();
    if (m_options.tabularFigures) {
        // The label's own measure knows nothing of the digits' room.
        double extra = 0;
        const QFontMetricsF fm(font());
        for (const QString &paragraph : text().split(u'\n'))
            extra = std::max(extra, lineAdvance(paragraph) - fm.horizontalAdvance(paragraph));
        hint.setWidth(hint.width() + int(std::ceil(extra)));
    }
    const int inner = wordWrap() ? hint.width() - m.left() - m.right() : -1;
    hint.setHeight(int(std::ceil(cappedLineCount(lineCountForWidth(inner)) * lineHeight())) + m.top() + m.bottom());
    return hint;
}

QSize VexoText::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (!drawsOwnLines())
        return hint;
    const QMargins m = contentsMargins();
    const int lineCount = wordWrap() ? 1 : cappedLineCount(lineCountForWidth(-1));
    hint.setHeight(int(std::ceil(lineCount * lineHeight())) + m.top() + m.bottom());
    // A line that elides may be cut down to its ellipsis; a layout short of room shrinks it.
    if (m_options.ellipsis && !wordWrap()) {
        const int ellipsis = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(QChar(0x2026))));
        hint.setWidth(std::min(hint.width(), ellipsis + m.left() + m.right()));
    }
    return hint;
}

QStringList VexoText::drawnLines(QSize area) const
{
    // Only whole lines are drawn: a cap never shows a line cut in half.
    const QStringList all = lines(area.width());
    const QList<Qt::LayoutDirection> directions = lineReadingDirections(area.width());
    const int fitting = std::max(1, int(std::floor((area.height() + 0.5) / lineHeight())));
    const int shown = std::min(cappedLineCount(int(all.size())), fitting);
    const QFontMetricsF fm(font());
    // Cut to the width as drawn: digits set in equal cells take more room than the font's own.
    const auto elided = [&](const QString &text) {
        QString cut = fm.elidedText(text, Qt::ElideRight, area.width());
        for (int room = area.width() - 1; m_options.tabularFigures && room > 0 && lineAdvance(cut) > area.width(); --room)
            cut = fm.elidedText(text, Qt::ElideRight, room);
        return cut;
    };
    QStringList out;
    for (int i = 0; i < shown; ++i) {
        QString line = all[i];
        const Qt::LayoutDirection reading = directions.value(i, layoutDirection());
        if (i == shown - 1 && shown < all.size()) {
            if (m_options.ellipsis)
                line = keepingEllipsisWithItsRun(elided(all.mid(i).join(QString())), reading);
        } else if (m_options.ellipsis && lineAdvance(line) > area.width()) {
            line = keepingEllipsisWithItsRun(elided(line), reading);
        }
        while (line.endsWith(u' ')) // a wrapped line keeps its break space, which must not shift centring
            line.chop(1);
        out << line;
    }
    return out;
}

void VexoText::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A style sheet's repolish (the text moved under a window of another theme) puts back the
    // palette the text had when first polished, which is not its tone's colour.
    if (event->type() == QEvent::StyleChange && !m_restyling) {
        const QColor colour = resolvedStyle().color->toQColor();
        if (palette().color(QPalette::WindowText) != colour) {
            m_restyling = true;
            QPalette pal = palette();
            pal.setColor(QPalette::WindowText, colour);
            setPalette(pal);
            m_restyling = false;
        }
    }
}

const VexoText::PaintedLines &VexoText::paintedLines(QSize area)
{
    const QFont &f = font();
    const bool tabular = m_options.tabularFigures;
    if (m_painted && m_painted->area == area && m_painted->wrap == wordWrap() && m_painted->tabular == tabular
        && m_painted->direction == layoutDirection() && m_painted->text == text() && m_painted->font == f)
        return *m_painted;
    PaintedLines painted{text(), f, area, wordWrap(), tabular, layoutDirection(), {}, {}};
    const QStringList shown = drawnLines(area);
    // A line reads in its paragraph's own direction (a Latin sentence keeps its full stop at its
    // end in an Arabic window); the alignment stays the window's.
    const QList<Qt::LayoutDirection> directions = lineReadingDirections(area.width());
    painted.lines.reserve(shown.size());
    const BrokenLines &broken = brokenLines(area.width());
    const QString &all = text();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        painted.lines.emplace_back(shown[i], f, i < directions.size() ? directions[i] : layoutDirection(), tabular);
        ++m_paintedLinesShaped;
        // What the line shows of the text: as much as it draws unchanged; the rest is its ellipsis.
        PaintedLines::Source source;
        source.start = int(broken.starts.value(i, int(all.size())));
        const QStringView rest = QStringView(all).mid(source.start);
        const QString &line = shown[i];
        while (source.kept < line.size() && source.kept < rest.size() && line.at(source.kept) == rest.at(source.kept))
            ++source.kept;
        source.cut = source.kept < line.size();
        const bool last = i == shown.size() - 1;
        source.end = source.cut && last ? int(all.size())
                                        : std::min(int(all.size()), source.start + int(broken.lines.value(i).size()));
        painted.sources.push_back(source);
    }
    m_painted = std::move(painted);
    return *m_painted;
}

double VexoText::linesTop(const QRect &area, qsizetype count) const
{
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    const double block = double(count) * lineHeight();
    if (align & Qt::AlignBottom)
        return area.bottom() + 1 - block;
    if (!(align & Qt::AlignTop))
        return area.top() + (area.height() - block) / 2;
    return area.top();
}

double VexoText::lineLeft(const QRect &area, double advance) const
{
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    if (align & Qt::AlignRight)
        return area.right() + 1 - advance;
    if (align & Qt::AlignHCenter)
        return area.left() + (area.width() - advance) / 2;
    return area.left();
}

void VexoText::paintEvent(QPaintEvent *event)
{
    const auto [selectedStart, selectedEnd] = selectedSpan();
    const bool selected = selectsText() && selectedEnd > selectedStart;
    const QColor selectionBackground = selected ? vexo(this).backgroundSelection.toQColor() : QColor();
    if (!drawsOwnLines()) {
        if (selected) {
            // The label lays a rich text out itself: selected, it is selected whole.
            QPainter p(this);
            p.fillRect(contentsRect(), selectionBackground);
        }
        QLabel::paintEvent(event);
        return;
    }
    // Every line takes the role's line height with the glyphs centred in it.
    const QRect area = contentsRect();
    const double lh = lineHeight();
    const PaintedLines &painted = paintedLines(area.size());
    const std::vector<VexoShapedLine> &shown = painted.lines;
    const QFontMetricsF fm(font());
    const double top = linesTop(area, qsizetype(shown.size()));
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const double baselineOffset = (lh - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    const QColor selectedText = selected ? vexoSelectedTextColour(vexo(this).textSelection.toQColor()) : QColor();
    for (size_t i = 0; i < shown.size(); ++i) {
        const double x = lineLeft(area, shown[i].width());
        const double lineTop = top + double(i) * lh;
        int from = 0;
        int to = 0;
        if (selected) {
            // The span in the line's drawn characters; a cut line's ellipsis stands for its rest.
            const PaintedLines::Source &source = painted.sources[i];
            const int drawn = int(shown[i].text().size());
            from = std::clamp(selectedStart - source.start, 0, source.kept);
            to = std::clamp(selectedEnd - source.start, 0, source.kept);
            if (source.cut && selectedEnd > source.start + source.kept && selectedStart < source.end)
                to = drawn;
            for (const auto &[left, right] : shown[i].extentsOf(from, to))
                p.fillRect(QRectF(x + left, lineTop, right - left, lh), selectionBackground);
        }
        shown[i].draw(p, QPointF(x, lineTop + baselineOffset), from, to, selectedText);
    }
}

void VexoText::setSelectsText(bool selects)
{
    if (selects == m_selectsText)
        return;
    m_selectsText = selects;
    if (!selects)
        clearSelectedText();
    // Ctrl+C reaches a text the user selected in.
    if (focusPolicy() == Qt::NoFocus || focusPolicy() == Qt::ClickFocus)
        setFocusPolicy(selects ? Qt::ClickFocus : Qt::NoFocus);
    if (m_textCursorSet && !selects) {
        unsetCursor();
        m_textCursorSet = false;
    }
}

bool VexoText::selectsText() const
{
    // A label selecting by its own flags is one of an area's labels instead.
    return m_selectsText && !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
}

QString VexoText::selectableText() const
{
    if (textFormat() == Qt::PlainText)
        return text();
    if (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()))
        return text();
    return QTextDocumentFragment::fromHtml(text()).toPlainText();
}

std::pair<int, int> VexoText::selectedSpan() const
{
    if (!m_selection)
        return {0, 0};
    // The text may have changed under the selection.
    const int length = int(selectableText().size());
    const int anchor = std::clamp(m_selection->anchor, 0, length);
    const int cursor = std::clamp(m_selection->cursor, 0, length);
    return {std::min(anchor, cursor), std::max(anchor, cursor)};
}

void VexoText::setSelection(std::optional<TextSelection> selection)
{
    const std::pair<int, int> before = selectedSpan();
    m_selection = selection;
    // Only a repaint: the lines and the height stay as they are.
    if (selectedSpan() != before)
        update();
}

int VexoText::offsetAt(QPointF at)
{
    const int length = int(selectableText().size());
    if (!drawsOwnLines()) {
        // A rich text the label lays out: its start above its middle, its end below.
        return at.y() < height() / 2.0 ? 0 : length;
    }
    const QRect area = contentsRect();
    const PaintedLines &painted = paintedLines(area.size());
    if (painted.lines.empty())
        return 0;
    const double top = linesTop(area, qsizetype(painted.lines.size()));
    if (at.y() < top)
        return 0;
    const auto row = size_t(std::floor((at.y() - top) / lineHeight()));
    if (row >= painted.lines.size())
        return length;
    const VexoShapedLine &line = painted.lines[row];
    const PaintedLines::Source &source = painted.sources[row];
    const int position = line.positionAt(at.x() - lineLeft(area, line.width()));
    return std::clamp(position <= source.kept ? source.start + position : source.end, 0, length);
}

void VexoText::selectTextUpTo(bool fromStart, QPointF at)
{
    setSelection(TextSelection{fromStart ? 0 : int(selectableText().size()), offsetAt(at)});
}

void VexoText::selectWholeText()
{
    setSelection(TextSelection{0, int(selectableText().size())});
}

void VexoText::clearSelectedText()
{
    m_selecting = false;
    setSelection(std::nullopt);
}

bool VexoText::hasSelectedText() const
{
    if (!selectsText())
        return QLabel::hasSelectedText();
    const auto [start, end] = selectedSpan();
    return end > start;
}

QString VexoText::selectedText() const
{
    if (!selectsText())
        return QLabel::selectedText();
    const auto [start, end] = selectedSpan();
    return selectableText().mid(start, end - start);
}

void VexoText::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    // Tabbing into a text with links lands on its first link: the text as a whole shows no focus, so
    // the stop before the first link looked like a lost Tab.
    if (event->reason() == Qt::TabFocusReason && (textInteractionFlags() & Qt::LinksAccessibleByKeyboard)
        && !hasSelectedText())
        QLabel::focusNextPrevChild(true);
}

void VexoText::mousePressEvent(QMouseEvent *event)
{
    if (!selectsText() || event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    m_selecting = true;
    m_dragged = false;
    m_pressAt = event->position();
    m_pressGlobal = event->globalPosition();
    const int at = offsetAt(event->position());
    setSelection(TextSelection{at, at});
    event->accept();
}

void VexoText::mouseMoveEvent(QMouseEvent *event)
{
    if (!selectsText() || !m_selecting || !m_selection || !(event->buttons() & Qt::LeftButton)) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    // A hand's tremble on a click selects nothing.
    if (m_dragged || (event->position() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragged = true;
        setSelection(TextSelection{m_selection->anchor, offsetAt(event->position())});
    }
    event->accept();
}

void VexoText::mouseReleaseEvent(QMouseEvent *event)
{
    if (!selectsText() || !m_selecting || event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    event->accept();
    if (!m_dragged && !hasSelectedText()) {
        setSelection(std::nullopt);
        passClickToParent(*event);
    }
}

void VexoText::passClickToParent(const QMouseEvent &release)
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    // Sent on as the label's own ignored press would have gone: up the parents until one takes it.
    QPointer<QWidget> guard(parent);
    QMouseEvent press(QEvent::MouseButtonPress, mapTo(parent, m_pressAt), m_pressGlobal, Qt::LeftButton,
                      Qt::LeftButton, release.modifiers());
    press.setAccepted(false);
    QCoreApplication::sendEvent(parent, &press);
    if (!guard)
        return;
    QMouseEvent up(QEvent::MouseButtonRelease, mapTo(parent, release.position()), release.globalPosition(),
                   Qt::LeftButton, Qt::NoButton, release.modifiers());
    up.setAccepted(false);
    QCoreApplication::sendEvent(guard, &up);
}

void VexoText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!selectsText() || event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    const QString all = selectableText();
    const int at = offsetAt(event->position());
    int start = at;
    int end = at;
    if (drawsOwnLines() && !all.isEmpty()) {
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, all);
        words.setPosition(std::min(at, int(all.size()) - 1));
        if (!words.isAtBoundary() || !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            start = int(std::max<qsizetype>(0, words.toPreviousBoundary()));
        else
            start = int(words.position());
        words.setPosition(start);
        end = int(words.toNextBoundary());
        if (end < start)
            end = int(all.size());
    } else {
        start = 0;
        end = int(all.size());
    }
    m_selecting = false;
    m_dragged = true; // the release that follows is no click
    setSelection(TextSelection{start, end});
    event->accept();
}

void VexoText::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (!selectsText() || (testAttribute(Qt::WA_SetCursor) && !m_textCursorSet))
        return;
    // A text inside something that shows its own pointer (a pressable header) keeps that pointer.
    bool inner = false;
    for (QWidget *w = parentWidget(); w && !inner; w = w->isWindow() ? nullptr : w->parentWidget())
        inner = w->testAttribute(Qt::WA_SetCursor);
    if (inner && m_textCursorSet) {
        unsetCursor();
        m_textCursorSet = false;
    } else if (!inner && !m_textCursorSet) {
        setCursor(Qt::IBeamCursor);
        m_textCursorSet = true;
    }
}

void VexoText::keyPressEvent(QKeyEvent *event)
{
    // Outside a selection area the text copies its own selection.
    if (selectsText() && event->matches(QKeySequence::Copy) && hasSelectedText()) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (selectsText() && event->matches(QKeySequence::SelectAll)) {
        selectWholeText();
        return;
    }
    QLabel::keyPressEvent(event);
}

VexoMonoLabel::VexoMonoLabel(const QString &text, VexoTextTone tone, VexoTextWeight weight,
                             std::optional<VexoColor> color, QWidget *parent)
    : VexoText(text, Options{VexoTextVariant::body, tone, weight, color, {}, {}, false, false, {}, false}, parent)
{
    // The base style is virtual, so restyle now that the mono override is in place.
    applyStyle();
}

VexoMonoLabel::VexoMonoLabel(const QString &text, const Options &options, QWidget *parent)
    : VexoText(text, options, parent)
    , m_roleSize(true)
{
    applyStyle();
}

VexoTextStyle VexoMonoLabel::baseStyle() const
{
    VexoTextStyle s = m_roleSize ? VexoText::baseStyle() : vexoType(this).bodyDefault();
    s.fontFamily = vexoType(this).monoFamily;
    s.fontFamilyFallback = VexoFontFallbacks::mono();
    return s;
}

VexoSectionLabel::VexoSectionLabel(const QString &text, std::optional<double> topPadding,
                                   std::optional<double> bottomPadding, QWidget *parent)
    : QWidget(parent), m_top(topPadding), m_bottom(bottomPadding)
{
    auto *layout = new QHBoxLayout(this); // owned by this
    m_label = new VexoText(text, {VexoTextVariant::label, VexoTextTone::secondary, VexoTextWeight::semibold}, this);
    m_label->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(m_label);
    VexoThemeScope::follow(this, [this] { applyPadding(); });
    applyPadding();
}

void VexoSectionLabel::applyPadding()
{
    const VexoSpaceMetrics space = vexoSpace(this);
    const int side = int(std::lround(space.inlineTight()));
    layout()->setContentsMargins(side, int(std::lround(m_top.value_or(space.insetCard()))), side,
                                 int(std::lround(m_bottom.value_or(space.stackRelated()))));
}

} // namespace vexo
