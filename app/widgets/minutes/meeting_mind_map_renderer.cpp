/*
 * Turns mind-map markdown into a PNG by parsing it to a tree, laying the tree out with label sizes
 * measured here, and painting the boxes at the resulting positions. Measuring and painting build
 * the same label layout from the same font rule, so the text drawn has the size its box was
 * planned for. Markdown that yields no tree gives an outcome with neither result nor error, while
 * a failed bitmap or encoding gives an error text.
 */
#include "widgets/minutes/meeting_mind_map_renderer.h"

#include "services/minutes/meeting_mind_map.h"
#include "theme/vexo_theme.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace vexo {

namespace {

constexpr double mindMapLineHeightFactor = 1.35;
// Shifts the text right of its box's left edge. The measuring callback reports the bare text size
// without this inset, so the box widths from layoutMeetingMindMap have to leave room for it.
constexpr double mindMapLabelInsetX = 16;

QFont mindMapLabelFont(const QFont &base, int depth)
{
    QFont font = base;
    // The size is set in pixels because the label layout reads pixelSize(), which is -1 for a font
    // sized in points.
    font.setPixelSize(depth == 0 ? 16 : 14);
    font.setWeight(depth <= 1 ? QFont::DemiBold : QFont::Normal);
    return font;
}

// A label laid out left to right in lines of at most the label width.
class MindMapLabelLayout
{
public:
    MindMapLabelLayout(const QString &label, const QFont &font)
        : m_layout(label, font)
    {
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        // "\n" breaks lines; the layout sees it as a line separator.
        QString text = label;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        m_layout.setText(text);
        // Lines advance by a fixed step instead of the font's own height: 16 px gives 21.6 and 14
        // px gives 18.9, so three 14 px lines are 56.7 high. Each line is centred within its step.
        const double lineHeight = font.pixelSize() * mindMapLineHeightFactor;
        m_layout.beginLayout();
        double y = 0;
        // The width has to be set before the next createLine(), since where one line breaks
        // decides where the next begins. An invalid line means the text is used up.
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(meetingMindMapLabelWidth);
            line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
            y += lineHeight;
            m_width = std::max(m_width, line.naturalTextWidth());
        }
        m_layout.endLayout();
        m_height = y;
    }

    [[nodiscard]] QSizeF size() const { return { m_width, m_height }; }
    void draw(QPainter &painter, QPointF topLeft) const { m_layout.draw(&painter, topLeft); }

private:
    QTextLayout m_layout;
    double m_width = 0;
    double m_height = 0;
};

QColor mindMapFill(const VexoColors &colors, int depth)
{
    if (depth == 0)
        return colors.actionAccent.toQColor();
    return depth == 1 ? colors.actionAccentSoft.toQColor() : colors.backgroundSurface.toQColor();
}

} // namespace

MeetingMindMapRenderOutcome MeetingMindMapRenderer::render(const QString &markdown, const std::optional<VexoColors> &givenColors,
    const QFont &font)
{
    const std::optional<MeetingMindMapNode> tree = parseMeetingMindMap(markdown);
    if (!tree)
        return {};
    const VexoColors colors = givenColors ? *givenColors : VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr).colors;
    const MeetingMindMapLayout layout = layoutMeetingMindMap(*tree, [&font](const QString &label, int depth) {
        return MindMapLabelLayout(label, mindMapLabelFont(font, depth)).size();
    });
    const MeetingMindMapRaster raster = meetingMindMapRaster(layout.size);
    QImage bitmap(raster.bitmap, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return { std::nullopt, QStringLiteral("mind map bitmap of %1x%2 could not be made").arg(raster.bitmap.width()).arg(raster.bitmap.height()) };
    {
        // The inner block ends the painter before the bitmap is encoded.
        QPainter painter(&bitmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // From here on the painting uses the layout's logical coordinates; at scale 2 a box at x
        // 100 starts at pixel 200.
        painter.scale(raster.scale, raster.scale);
        painter.fillRect(QRectF(QPointF(0, 0), layout.size), colors.backgroundCanvas.toQColor());

        painter.setPen(QPen(colors.borderFocus.toQColor(), 2));
        painter.setBrush(Qt::NoBrush);
        // Edges go first so that the boxes cover their ends. A box with a negative parent has no
        // edge leading to it.
        for (const MeetingMindMapBox &box : layout.boxes) {
            if (box.parent < 0)
                continue;
            const QRectF &from = layout.boxes[box.parent].rect;
            const QPointF start(from.right(), from.center().y());
            const QPointF end(box.rect.left(), box.rect.center().y());
            // Both control points share the halfway x, so the curve leaves and arrives
            // horizontally: from x 100 to x 160 they sit at 130.
            const double middle = (start.x() + end.x()) / 2;
            QPainterPath edge(start);
            edge.cubicTo(QPointF(middle, start.y()), QPointF(middle, end.y()), end);
            painter.drawPath(edge);
        }

        for (const MeetingMindMapBox &box : layout.boxes) {
            painter.setPen(box.depth >= 2 ? QPen(colors.borderDefault.toQColor(), 1) : QPen(Qt::NoPen));
            painter.setBrush(mindMapFill(colors, box.depth));
            painter.drawRoundedRect(box.rect, 12, 12);
            const QFont labelFont = mindMapLabelFont(font, box.depth);
            const MindMapLabelLayout label(box.label, labelFont);
            painter.setPen(box.depth == 0 ? colors.textInverse.toQColor() : colors.textPrimary.toQColor());
            // Centres the text block vertically: one 18.9 high line in a 40 high box starts 10.55
            // below its top.
            label.draw(painter, QPointF(box.rect.left() + mindMapLabelInsetX, box.rect.top() + (box.rect.height() - label.size().height()) / 2));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "PNG") || png.isEmpty())
        return { std::nullopt, QStringLiteral("思维导图 PNG 编码失败") };
    return { MeetingMindMapRenderResult { png, layout.size, raster.scale }, {} };
}

} // namespace vexo
