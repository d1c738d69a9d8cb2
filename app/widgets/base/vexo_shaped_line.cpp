#include "widgets/base/vexo_shaped_line.h"

#include "utils/text_direction.h"
#include "widgets/base/vexo_tabular_figures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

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
