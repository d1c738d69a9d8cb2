/*
 * Paints a rain probability curve from labels and values that stay fixed after construction. On
 * each paint weatherRainPlotRect derives the plot area from the current size and
 * weatherRainChartPoints turns the values into positions inside it, so a resize needs no extra
 * handling. Layers go from back to front: grid, filled area, line, dots, hour labels.
 */
#include "widgets/chat/cards/weather_rain_chart.h"

#include "services/chat/render/weather_card_rules.h"
#include "theme/vexo_type_scale.h"

#include <QPainter>
#include <QPainterPath>

namespace vexo {

WeatherRainChart::WeatherRainChart(QStringList xLabels, QList<double> yValues, QStringList highlights,
                                   double labelGap, double hourLabelOffset, QWidget *parent)
    : QWidget(parent)
    , m_x(std::move(xLabels))
    , m_y(std::move(yValues))
    , m_highlights(std::move(highlights))
    , m_labelGap(labelGap)
    , m_hourLabelOffset(hourLabelOffset)
{
    setObjectName(QStringLiteral("weather-rain-chart"));
    setFixedHeight(100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Looks up each highlighted label among the hour labels. A label that is not found, or whose
// position has no value, is dropped; indexOf gives the first match when a label occurs twice.
QList<int> WeatherRainChart::highlightedPoints() const
{
    QList<int> indexes;
    for (const QString &label : m_highlights) {
        const int index = int(m_x.indexOf(label));
        if (index >= 0 && index < m_y.size())
            indexes.append(index);
    }
    return indexes;
}

void WeatherRainChart::paintEvent(QPaintEvent *)
{
    const QRectF plot = weatherRainPlotRect(size());
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VexoTextStyle micro = VexoTypography::micro();
    micro.fontFamily = QStringLiteral("Inter");
    micro.fontFamilyFallback = VexoFontFallbacks::ui();
    painter.setFont(micro.toFont());
    const QColor dimWhite(255, 255, 255, 153);
    for (const int value : {0, 50, 100}) {
        // Widget y grows downward, so the value is subtracted from the bottom. With a bottom of 80
        // and a height of 60, 0 lies at 80, 50 at 50 and 100 at 20.
        const double y = plot.bottom() - plot.height() * value / 100.0;
        painter.setPen(QPen(QColor(255, 255, 255, 61), 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(dimWhite);
        painter.drawText(QRectF(0, y - 6, 34 - m_labelGap, 14), Qt::AlignRight | Qt::AlignTop,
                         QString::number(value) + u'%');
    }
    const QList<QPointF> points = weatherRainChartPoints(plot, m_y);
    if (points.isEmpty())
        return;
    QPainterPath line(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        line.quadTo(points[i - 1], (points[i - 1] + points[i]) / 2.0);
    // The last curve stops at a midpoint; this adds the remaining half segment.
    line.lineTo(points.last());
    QPainterPath area = line;
    area.lineTo(points.last().x(), plot.bottom());
    area.lineTo(points.first().x(), plot.bottom());
    area.closeSubpath();
    painter.fillPath(area, QColor::fromRgba(0x1A13AEF1));
    painter.setPen(QPen(QColor::fromRgba(0xFF13AEF1), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const int index : highlightedPoints())
        painter.drawEllipse(points[index], 5, 5);
    for (qsizetype i = 0; i < m_x.size() && i < points.size(); ++i) {
        painter.setPen(m_highlights.contains(m_x[i]) ? QColor(Qt::white) : dimWhite);
        painter.drawText(QRectF(points[i].x() - 22, plot.bottom() + m_hourLabelOffset, 44, 14), Qt::AlignHCenter,
                         m_x[i]);
    }
}

} // namespace vexo
