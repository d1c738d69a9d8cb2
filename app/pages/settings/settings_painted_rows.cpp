/*
 * Draws a list of rows inside one widget, with its own hit testing, hover, press, keyboard focus
 * and texts cut to a number of lines. Row heights come from measureRow and are summed into m_tops
 * for each width; painting, mouse and keys all find their row through those sums, so
 * invalidateRows must follow a change to the rows. SettingsRowText shapes a string as late as it
 * can and keeps recent shapings, since shaping is the costly part. SettingsRowTextShelf hands
 * already shaped texts on to rebuilt rows.
 */
#include "pages/settings/settings_painted_rows.h"

#include "theme/vexo_theme_scope.h"
#include "pages/settings/settings_panel_frame.h"
#include "utils/text_direction.h"
#include "widgets/base/list_key_walk.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// direction: the list's, which sets the side lines align to; the text reads in its own direction
// (an English memory in an Arabic window keeps its full stop at its end).
std::unique_ptr<QTextLayout> lineLayout(const QString &text, const QFont &font, bool wrap, Qt::LayoutDirection direction)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(textReadingDirection(text).value_or(direction));
    // AlignAbsolute stops Qt from mirroring left and right by the text's own direction, which may
    // differ from the list's.
    option.setAlignment((direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, so drawing the same lines again does not shape them
    // anew.
    layout->setCacheEnabled(true);
    return layout;
}

} // namespace

SettingsRowText::SettingsRowText() = default;
SettingsRowText::SettingsRowText(SettingsRowText &&) noexcept = default;
SettingsRowText &SettingsRowText::operator=(SettingsRowText &&) noexcept = default;
SettingsRowText::~SettingsRowText() = default;

// The line height goes in as 0 first because the fallback needs m_font, which exists only once the
// other constructor has run.
SettingsRowText::SettingsRowText(QString text, const VexoTextStyle &style, int maxLines)
    : SettingsRowText(std::move(text), style.toFont(), 0, maxLines)
{
    m_lineHeight = style.lineHeightPx().value_or(QFontMetricsF(m_font).height());
}

// A cap below one becomes one, so the line arithmetic further down can count on at least one line.
SettingsRowText::SettingsRowText(QString text, QFont font, double lineHeight, int maxLines)
    : m_text(std::move(text)), m_font(std::move(font)), m_maxLines(std::max(1, maxLines)), m_lineHeight(lineHeight)
{
    // Line breaks in a row's text read as spaces: a row shows a glance of the text, not its layout.
    m_text.replace(u'\n', u' ');
}

// Looks for a text with the same content, font, line height and cap, and moves it out along with
// its shapings; otherwise the new, unshaped one is returned. A text taken out is gone from the
// shelf until it is put back.
SettingsRowText SettingsRowTextShelf::take(const QString &text, const QFont &font, double lineHeight, int maxLines)
{
    // Built before the search so that the lookup uses the stored form: line breaks already turned
    // into spaces and the cap already raised to one.
    SettingsRowText wanted(text, font, lineHeight, maxLines);
    auto [first, last] = m_texts.equal_range(wanted.text());
    for (auto it = first; it != last; ++it) {
        if (it->second.font() == font && it->second.lineHeight() == lineHeight
            && it->second.maxLines() == wanted.maxLines()) {
            SettingsRowText kept = std::move(it->second);
            m_texts.erase(it);
            return kept;
        }
    }
    return wanted;
}

void SettingsRowTextShelf::put(SettingsRowText text)
{
    // The key is a string of its own, made before the text it comes from is moved away.
    QString key = text.text();
    m_texts.emplace(std::move(key), std::move(text));
}

// Makes m_shaping hold the lines for this width and direction. Up to m_maxLines lines go into the
// layout; if the text goes on beyond them, a second one-line layout, the cut, stands in for the
// last line with an ellipsis.
void SettingsRowText::layOut(int width, Qt::LayoutDirection direction)
{
    if (m_shaping.layout && width == m_shaping.width && direction == m_shaping.direction)
        return;
    // Layouts measure a list at passing widths (its hint's, one beside a scroll bar) before its
    // own: the last few shapings are kept, the oldest given up.
    for (Shaping &spare : m_spares) {
        // Swapping along the spares moves the match to the front and the others back by one. With
        // A current and B, C spare, a miss ends with C current and A, B spare, so C, the oldest,
        // is overwritten below.
        std::swap(m_shaping, spare);
        if (m_shaping.layout && width == m_shaping.width && direction == m_shaping.direction)
            return;
    }
    m_shaping.width = width;
    m_shaping.direction = direction;
    ++m_shapes;
    // The shaping being reused may still carry the cut of its former width, which draw would show
    // if the new one fits.
    m_shaping.cut.reset();
    // Only what the shown lines can hold is shaped: a long memory shows two lines of itself.
    const double em = m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontMetricsF(m_font).height();
    // Taking 0.15 em as the narrowest character gives a generous upper limit. At 300 px, 14 px
    // type and two lines: 300 / 2.1 rounds up to 143, times 2 plus 8 is 294 characters.
    qsizetype reach = qsizetype(std::ceil(std::max(1, width) / (0.15 * em))) * m_maxLines + 8;
    // A cut between the two halves of a surrogate pair would leave a broken character at the end,
    // so the second half is taken too.
    if (reach < m_text.size() && m_text.at(reach - 1).isHighSurrogate())
        ++reach;
    m_shaping.layout = lineLayout(m_text.left(reach), m_font, m_maxLines > 1, direction);
    const double w = std::max(1, width);
    int lines = 0;
    bool more = false;
    m_shaping.layout->beginLayout();
    for (QTextLine line = m_shaping.layout->createLine(); line.isValid(); line = m_shaping.layout->createLine()) {
        // One line beyond the cap is created just to learn that text is left over. It stays in the
        // layout, so readers must stop at m_shaping.shown rather than at lineCount.
        if (lines == m_maxLines) {
            more = true;
            line.setLineWidth(w);
            break;
        }
        line.setLineWidth(w);
        // Centres the font's line in the wanted line height: a 17 px line at height 20 sits 1.5 px
        // down, so the second one starts at 21.5.
        line.setPosition(QPointF(0, lines * m_lineHeight + (m_lineHeight - line.height()) / 2));
        ++lines;
    }
    m_shaping.layout->endLayout();
    // A text that yields no line still counts as one, so its row keeps a line's height.
    m_shaping.shown = std::max(1, lines);
    if (lines == 0)
        return;
    const QTextLine last = m_shaping.layout->lineAt(lines - 1);
    const bool truncated = reach < m_text.size();
    // Without wrapping there is no extra line to reveal an overflow, so the natural width decides;
    // half a pixel is allowed for rounding.
    if (!more && !truncated && last.naturalTextWidth() <= w + 0.5)
        return;
    // The rest of the text from the last shown line on (as much as a line can hold), cut to the width.
    const QString rest = m_text.mid(last.textStart(), reach);
    const QString elided = QFontMetricsF(m_font).elidedText(rest, Qt::ElideRight, w);
    // Placed at the last shown line's height, so draw can paint it from the same top left as the
    // whole lines.
    m_shaping.cut = lineLayout(elided, m_font, false, direction);
    m_shaping.cut->beginLayout();
    QTextLine line = m_shaping.cut->createLine();
    if (line.isValid()) {
        line.setLineWidth(w);
        line.setPosition(QPointF(0, (lines - 1) * m_lineHeight + (m_lineHeight - line.height()) / 2));
    }
    m_shaping.cut->endLayout();
}

namespace {

// Bounds of a text's one-line width in em, or none when a character's advance is not known well
// enough (other scripts, emoji): ASCII between 0.15 and 1.1 em, CJK ideographs and full-width
// forms between 0.9 and 1.1 em.
std::optional<std::pair<double, double>> advanceBounds(const QString &text)
{
    double low = 0;
    double high = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u <= 0x7E) {
            low += 0.15;
            high += 1.1;
        } else if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF)) {
            low += 0.9;
            high += 1.1;
        } else {
            return std::nullopt;
        }
    }
    return std::pair{low, high};
}

} // namespace

// Example at 14 px with 20 ASCII characters, bounds 3 to 22 em or 42 to 308 px: width 320 gives
// one line and width 40 gives the cap, both without shaping, while width 200 lies between and has
// to be shaped.
int SettingsRowText::lineCount(int width, Qt::LayoutDirection direction)
{
    // One line, or the cap: a row's height is known without shaping whenever the text plainly
    // fits on one line or plainly does not. Shaping a text that needs fallback fonts is what a
    // list of rows spends its time on, so only the rows drawn are shaped.
    if (m_maxLines == 1)
        return 1;
    if (!(m_shaping.layout && width == m_shaping.width && direction == m_shaping.direction) && !m_bounds) {
        const auto bounds = advanceBounds(m_text);
        // The negative pair records that the bounds are unknown, so the text is not scanned again
        // at each call.
        m_bounds = bounds ? *bounds : std::pair{-1.0, -1.0};
    }
    if (!(m_shaping.layout && width == m_shaping.width && direction == m_shaping.direction) && m_bounds && m_bounds->first >= 0) {
        const double em = m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontMetricsF(m_font).height();
        const double spacing = m_font.letterSpacingType() == QFont::AbsoluteSpacing ? m_font.letterSpacing() : 0;
        const double n = double(m_text.size());
        // Positive letter spacing widens only the upper bound and negative spacing narrows only
        // the lower one, so both comparisons stay on the cautious side.
        if (m_bounds->second * em + std::max(0.0, spacing) * n <= width)
            return 1;
        if (m_bounds->first * em + std::min(0.0, spacing) * n > width)
            return m_maxLines;
    }
    layOut(width, direction);
    return m_shaping.shown;
}

int SettingsRowText::height(int width, Qt::LayoutDirection direction)
{
    // Rounded once for the whole block: two lines of 20.3 px take 41 px, not 42.
    return int(std::ceil(lineCount(width, direction) * m_lineHeight));
}

void SettingsRowText::draw(QPainter &p, QPointF topLeft, int width, Qt::LayoutDirection direction)
{
    layOut(width, direction);
    if (!m_shaping.layout)
        return;
    // With a cut present the layout's last shown line is left out, or both would be painted over
    // each other.
    const int whole = m_shaping.cut ? m_shaping.shown - 1 : m_shaping.shown;
    const QFont saved = p.font();
    for (int i = 0; i < whole && i < m_shaping.layout->lineCount(); ++i)
        m_shaping.layout->lineAt(i).draw(&p, topLeft);
    if (m_shaping.cut && m_shaping.cut->lineCount() > 0)
        m_shaping.cut->lineAt(0).draw(&p, topLeft);
    p.setFont(saved);
}

// Picks lines exactly as draw does, but returns their text: wrapped lines lose the spaces at their
// ends, and the cut keeps its ellipsis.
QStringList SettingsRowText::shownLines(int width, Qt::LayoutDirection direction)
{
    layOut(width, direction);
    QStringList out;
    if (!m_shaping.layout)
        return out;
    const int whole = m_shaping.cut ? m_shaping.shown - 1 : m_shaping.shown;
    for (int i = 0; i < whole && i < m_shaping.layout->lineCount(); ++i) {
        const QTextLine line = m_shaping.layout->lineAt(i);
        out << m_shaping.layout->text().mid(line.textStart(), line.textLength()).trimmed();
    }
    if (m_shaping.cut)
        out << m_shaping.cut->text();
    return out;
}

VexoTextStyle settingsRowTextStyle(const QWidget *widget, VexoTextVariant variant, VexoTextTone tone, VexoTextWeight weight)
{
    VexoTextStyle style = vexoType(widget).forVariant(textVariantName(variant));
    style.color = textToneColor(vexo(widget), tone);
    style.fontWeight = textWeightValue(weight);
    return style;
}

SettingsPaintedRows::SettingsPaintedRows(Look look, QWidget *parent) : QWidget(parent), m_look(look)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Layouts ask heightForWidth only when the size policy says so; the height depends on how the
    // texts wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    VexoThemeScope::follow(this, [this] {
        stylesChanged();
        invalidateRows();
    });
}

SettingsPaintedRows::~SettingsPaintedRows() = default;

// Needed even when the number of rows stays the same, since ensureLayout notices only a new width
// or count and would keep the old heights. Hover and focus are pulled back to the last row, or to
// -1 when the list is empty.
void SettingsPaintedRows::invalidateRows()
{
    m_layoutWidth = -1;
    m_measured.clear();
    m_hovered = std::min(m_hovered, rowCount() - 1);
    m_focused = std::min(m_focused, rowCount() - 1);
    updateGeometry();
    update();
    rowsChanged();
}

// Fills m_tops with each row's top and, as one entry more, the total. Two rows of 40 px with
// dividers give 0, 41, 81: the divider's pixel belongs to the row above it, and the last row has
// none. Padding is not included.
void SettingsPaintedRows::ensureLayout(int width) const
{
    if (width == m_layoutWidth && m_tops.size() == rowCount() + 1)
        return;
    // Layouts ask for a few widths in turn; each width's heights are kept until the rows change.
    for (const auto &[w, tops] : m_measured) {
        if (w == width && tops.size() == rowCount() + 1) {
            m_layoutWidth = width;
            m_tops = tops;
            return;
        }
    }
    m_layoutWidth = width;
    const int rows = rowCount();
    const int rowWidth = std::max(1, width - m_look.padding.left() - m_look.padding.right());
    // measureRow is not const, while the size queries that lead here are.
    auto *self = const_cast<SettingsPaintedRows *>(this);
    m_tops.resize(rows + 1);
    int top = 0;
    for (int i = 0; i < rows; ++i) {
        m_tops[i] = top;
        top += self->measureRow(i, rowWidth) + (m_look.dividers && i + 1 < rows ? 1 : 0);
    }
    m_tops[rows] = top;
    // Four widths are kept at most; the one measured first goes.
    if (m_measured.size() >= 4)
        m_measured.removeFirst();
    m_measured.append({width, m_tops});
}

int SettingsPaintedRows::heightForWidth(int width) const
{
    if (rowCount() == 0)
        return 0;
    ensureLayout(width);
    return m_tops.back() + m_look.padding.top() + m_look.padding.bottom();
}

QSize SettingsPaintedRows::sizeHint() const
{
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

// Together with the Preferred width policy, this lets a layout narrow the list below its hint.
QSize SettingsPaintedRows::minimumSizeHint() const { return {0, 0}; }

// The divider's pixel is taken off again, so a row's box covers just what paintRow may fill. An
// index out of range gives an empty rectangle.
QRect SettingsPaintedRows::rowRect(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    ensureLayout(width());
    const int dividerBelow = m_look.dividers && row + 1 < rowCount() ? 1 : 0;
    return {m_look.padding.left(), m_look.padding.top() + m_tops[row],
            width() - m_look.padding.left() - m_look.padding.right(), m_tops[row + 1] - m_tops[row] - dividerBelow};
}

int SettingsPaintedRows::rowAt(QPoint pos) const
{
    if (rowCount() == 0)
        return -1;
    ensureLayout(width());
    if (pos.x() < m_look.padding.left() || pos.x() >= width() - m_look.padding.right())
        return -1;
    const int y = pos.y() - m_look.padding.top();
    if (y < 0 || y >= m_tops.back())
        return -1;
    // The first top greater than y belongs to the next row. With tops 0, 41, 81, y = 45 finds 81
    // at index 2, hence row 1; y = 40 leads to row 0 but is its divider, which the check below
    // turns into -1.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    const int row = int(it - m_tops.begin()) - 1;
    return rowRect(row).contains(pos) ? row : -1;
}

void SettingsPaintedRows::updateRow(int row)
{
    // Rows out of range are ignored, so callers may pass -1 for none. The margin matches the one
    // paintEvent tests with.
    if (row >= 0 && row < rowCount())
        update(rowRect(row).adjusted(-2, -2, 2, 2));
}

void SettingsPaintedRows::setHovered(int row)
{
    if (row == m_hovered)
        return;
    updateRow(std::exchange(m_hovered, row));
    updateRow(row);
    rowsChanged();
}

// Moves the keyboard's focus within the list and shows the ring. The clamp lets callers step past
// either end: the walk stops there and does not wrap.
void SettingsPaintedRows::focusRow(int row)
{
    if (rowCount() == 0)
        return;
    row = std::clamp(row, 0, rowCount() - 1);
    updateRow(std::exchange(m_focused, row));
    m_ringShown = true;
    updateRow(row);
    // The list stands in the panel's scroll area: the ringed row is kept in view.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            if (QWidget *content = scroll->widget()) {
                const QRect box = rowRect(row);
                const QPoint centre = mapTo(content, box.center());
                // Half the height plus 8 as the margin around the centre brings the whole row into
                // view with 8 px to spare: 28 px for a row of 40.
                scroll->ensureVisible(centre.x(), centre.y(), 0, box.height() / 2 + 8);
            }
            break;
        }
    }
    announce(row);
    rowsChanged();
}

void SettingsPaintedRows::announce(int row)
{
    // Rows are painted and are no widgets of their own, so the list takes the focused row's name
    // for assistive tools to read.
    setAccessibleName(rowAccessibleName(row));
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void SettingsPaintedRows::paintEvent(QPaintEvent *event)
{
    const VexoColors &colors = vexo(this);
    QPainter p(this);
    // Only the exposed part of a tall card is drawn, and only its corners as an outline.
    const QRect exposed = event->rect();
    paintSettingsBox(p, rect(), exposed, 12,
                     m_look.elevated ? colors.backgroundElevated.toQColor() : colors.backgroundSurface.toQColor(),
                     colors.borderSubtle.toQColor());
    p.setRenderHint(QPainter::Antialiasing);
    const int rows = rowCount();
    if (rows == 0)
        return;
    ensureLayout(width());
    // If the exposed part begins on a divider, rowAt gives -1 and the walk starts at row 0; the
    // intersection test then skips the rows above.
    const int first = std::max(0, rowAt(QPoint(m_look.padding.left(), std::max(exposed.top(), m_look.padding.top()))));
    for (int row = first; row < rows; ++row) {
        const QRect box = rowRect(row);
        if (box.top() > exposed.bottom() + 1)
            break;
        if (!box.adjusted(-2, -2, 2, 2).intersects(exposed))
            continue;
        // The pressed look needs the pointer on the row, so it fades when a press is dragged off.
        // The ring also needs the focus, as m_ringShown stays set when focus leaves.
        const RowState state{.hovered = row == m_hovered,
                             .pressed = row == m_pressed && row == m_hovered,
                             .ringed = m_ringShown && hasFocus() && row == m_focused};
        p.save();
        if (state.hovered) {
            QColor tint = colors.textPrimary.toQColor();
            tint.setAlphaF(0.04);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(QRectF(hoverRect(box)), 8, 8);
        }
        if (state.pressed)
            p.setOpacity(0.68);
        paintRow(p, row, box, state);
        // Ends the pressed opacity before the ring and divider are drawn, so they keep their full
        // strength.
        p.restore();
        if (state.ringed) {
            p.setPen(QPen(colors.borderFocus.toQColor(), 1.5));
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen's 1.5 px, so the stroke stays inside the hover shape.
            p.drawRoundedRect(QRectF(hoverRect(box)).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
        // A whole-pixel line: filled straight, not through the antialiased path.
        if (m_look.dividers && row + 1 < rows)
            p.fillRect(QRect(box.left() + 16, box.bottom() + 1, box.width() - 32, 1), colors.borderSubtle.toQColor());
    }
}

void SettingsPaintedRows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The heights need no clearing here, since ensureLayout compares the width at its next use.
    rowsChanged();
}

void SettingsPaintedRows::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Rows mirror: their texts are laid out again in the new direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        invalidateRows();
}

void SettingsPaintedRows::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(rowAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void SettingsPaintedRows::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || row < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_ringShown = false; // the ring is the keyboard's
    if (std::exchange(m_focused, row) != row)
        announce(row);
    // A press may come without a move before it, and the pressed look depends on the hovered row.
    setHovered(row);
    m_pressed = row;
    updateRow(row);
    event->accept();
}

void SettingsPaintedRows::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before activateRow runs, so whatever that call sets off finds no press pending.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    updateRow(pressed);
    event->accept();
    const QPoint pos = event->position().toPoint();
    // Dragging off the row cancels the tap.
    if (rowAt(pos) == pressed)
        activateRow(pressed, pos - rowRect(pressed).topLeft());
}

void SettingsPaintedRows::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(-1);
    // A release that comes later finds -1 and activates nothing.
    if (m_pressed >= 0)
        updateRow(std::exchange(m_pressed, -1));
}

void SettingsPaintedRows::keyPressEvent(QKeyEvent *event)
{
    const std::optional<ListWalkKey> walk = listWalkKeyOf(*event);
    if (!walk || rowCount() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (*walk) {
    // With the ring hidden, the first arrow only shows where the focus is: from row 3 it rings row
    // 3, and the next press goes to row 4. With no focused row yet it starts at row 0.
    case ListWalkKey::next: focusRow(m_ringShown ? m_focused + 1 : std::max(0, m_focused)); return;
    case ListWalkKey::previous: focusRow(m_ringShown ? m_focused - 1 : std::max(0, m_focused)); return;
    case ListWalkKey::first: focusRow(0); return;
    case ListWalkKey::last: focusRow(rowCount() - 1); return;
    case ListWalkKey::activate:
        if (m_focused >= 0)
            activateRow(m_focused, std::nullopt);
        return;
    case ListWalkKey::edit: break;
    }
    QWidget::keyPressEvent(event);
}

void SettingsPaintedRows::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Only focus arriving by Tab brings the ring; a click sets the focused row in mousePressEvent
    // without it.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        focusRow(m_focused < 0 ? 0 : m_focused);
}

void SettingsPaintedRows::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Repaints the row without its ring, since painting asks hasFocus; m_focused stays, so Tab
    // returns to the same row.
    updateRow(m_focused);
}

} // namespace vexo
