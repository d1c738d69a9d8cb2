#include "widgets/base/vexo_shaped_line.h"

#include "utils/text_direction.h"
#include "widgets/base/vexo_tabular_figures.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace vexo {

VexoShapedLine::VexoShapedLine() = default;
VexoShapedLine::VexoShapedLine(VexoShapedLine &&) noexcept = default;
VexoShapedLine &VexoShapedLine::operator=(VexoShapedLine &&) noexcept = default;
VexoShapedLine::~VexoShapedLine() = default;

VexoShapedLine::VexoShapedLine(const QString &text, const QFont &font, Qt::LayoutDirection direction, bool tabularFigures)
    : m_text(text), m_font(font), m_direction(direction), m_layout(std::make_unique<QTextLayout>(text, font))
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    // Placed from its left end whatever its direction: the caller aligns it by its width.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    m_layout->setTextOption(option);
    if (tabularFigures)
        m_layout->setFormats(tabularFigureFormats(text, font));
    // Kept glyphs are what a repaint draws from; without this the layout drops them at its end.
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        m_width = line.naturalTextWidth();
        m_ascent = line.ascent();
    }
    m_layout->endLayout();
}

void VexoShapedLine::draw(QPainter &p, const QPointF &baselineLeft) const
{
    if (!m_layout || m_layout->lineCount() == 0)
        return;
    // The line's own ascent may be a fallback font's: the baseline stays where the caller put it.
    m_layout->lineAt(0).draw(&p, QPointF(baselineLeft.x(), baselineLeft.y() - m_ascent));
}

void VexoShapedLine::draw(QPainter &p, const QPointF &baselineLeft, int from, int to, const QColor &selectedColour) const
{
    if (!m_layout || m_layout->lineCount() == 0)
        return;
    const QPointF origin(baselineLeft.x(), baselineLeft.y() - m_ascent);
    if (to <= from || !selectedColour.isValid()) {
        m_layout->lineAt(0).draw(&p, origin);
        return;
    }
    QTextLayout::FormatRange selected;
    selected.start = from;
    selected.length = to - from;
    selected.format.setForeground(selectedColour);
    m_layout->draw(&p, origin, {selected});
}

int VexoShapedLine::positionAt(double x) const
{
    if (!m_layout || m_layout->lineCount() == 0)
        return 0;
    return std::clamp(m_layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters), 0, int(m_text.size()));
}

QList<std::pair<double, double>> VexoShapedLine::extentsOf(int from, int to) const
{
    QList<std::pair<double, double>> out;
    if (!m_layout || m_layout->lineCount() == 0)
        return out;
    from = std::clamp(from, 0, int(m_text.size()));
    to = std::clamp(to, 0, int(m_text.size()));
    const QTextLine line = m_layout->lineAt(0);
    // Each glyph run the span touches gives its own stretch: in a line of mixed directions a logical
    // span lies in pieces, and a cursor position where two runs meet stands at only one of their edges.
    QList<std::pair<double, double>> pieces;
    if (to > from) {
        for (const QGlyphRun &run : line.glyphRuns(from, to - from)) {
            const QRectF box = run.boundingRect();
            if (box.width() > 0)
                pieces.append({box.left(), box.right()});
        }
    }
    // A translucent highlight painted twice over an overlap would show darker there.
    std::sort(pieces.begin(), pieces.end());
    for (const auto &piece : pieces) {
        if (!out.isEmpty() && piece.first <= out.last().second + 0.5)
            out.last().second = std::max(out.last().second, piece.second);
        else
            out.append(piece);
    }
    return out;
}

void VexoElidedLine::draw(QPainter &p, const QString &text, const QFont &font, const QRect &box,
                          Qt::LayoutDirection direction)
{
    const QFontMetricsF fm(font);
    const Qt::LayoutDirection reading = textReadingDirection(text).value_or(direction);
    if (!m_line.isShaped() || m_text != text || m_width != box.width() || m_line.direction() != reading
        || m_line.font() != font) {
        m_line = VexoShapedLine(keepingEllipsisWithItsRun(fm.elidedText(text, Qt::ElideRight, box.width()), reading), font, reading);
        m_text = text;
        m_width = box.width();
        ++m_shapes;
    }
    const double x = direction == Qt::RightToLeft ? box.right() + 1 - m_line.width() : box.left();
    const double baseline = box.top() + (box.height() - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    m_line.draw(p, QPointF(x, baseline));
}

} // namespace vexo
