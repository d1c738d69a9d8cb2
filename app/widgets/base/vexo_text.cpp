#include "widgets/base/vexo_text.h"

#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
#include "widgets/base/vexo_tabular_figures.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>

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
    BrokenLines broken{text(), font(), width, wrap, tabular, {}, {}};
    const QStringList paragraphs = text().split(u'\n');
    for (const QString &paragraph : paragraphs) {
        const QStringList lines = width < 0 || !wrap || paragraph.isEmpty()
                                      ? QStringList{paragraph}
                                      : wrappedWithoutOrphan(paragraph, font(), width, tabular);
        const std::optional<Qt::LayoutDirection> direction = textReadingDirection(paragraph);
        for (const QString &line : lines) {
            broken.lines << line;
            broken.directions << direction;
        }
    }
    std::optional<BrokenLines> &slot = m_brokenLines[m_nextBrokenLines];
    m_nextBrokenLines = (m_nextBrokenLines + 1) % int(m_brokenLines.size());
    slot = std::move(broken);
    return *slot;
}

QStringList VexoText::lines(int width) const { return brokenLines(width).lines; }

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
    PaintedLines painted{text(), f, area, wordWrap(), tabular, layoutDirection(), {}};
    const QStringList shown = drawnLines(area);
    // A line reads in its paragraph's own direction (a Latin sentence keeps its full stop at its
    // end in an Arabic window); the alignment stays the window's.
    const QList<Qt::LayoutDirection> directions = lineReadingDirections(area.width());
    painted.lines.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        painted.lines.emplace_back(shown[i], f, i < directions.size() ? directions[i] : layoutDirection(), tabular);
        ++m_paintedLinesShaped;
    }
    m_painted = std::move(painted);
    return *m_painted;
}

void VexoText::paintEvent(QPaintEvent *event)
{
    if (!drawsOwnLines()) {
        QLabel::paintEvent(event);
        return;
    }
    // Every line takes the role's line height with the glyphs centred in it.
    const QRect area = contentsRect();
    const double lh = lineHeight();
    const std::vector<VexoShapedLine> &shown = paintedLines(area.size()).lines;
    const QFontMetricsF fm(font());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    double top = area.top();
    const double block = double(shown.size()) * lh;
    if (align & Qt::AlignBottom)
        top = area.bottom() + 1 - block;
    else if (!(align & Qt::AlignTop))
        top = area.top() + (area.height() - block) / 2;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const double baselineOffset = (lh - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    for (size_t i = 0; i < shown.size(); ++i) {
        const double advance = shown[i].width();
        double x = area.left();
        if (align & Qt::AlignRight)
            x = area.right() + 1 - advance;
        else if (align & Qt::AlignHCenter)
            x = area.left() + (area.width() - advance) / 2;
        shown[i].draw(p, QPointF(x, top + double(i) * lh + baselineOffset));
    }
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
