/*
 * Paints a rounded track 4 pixels high, centred in a 16-pixel strip, and lays the segment given at
 * construction over it, scaled to the width at each paint.
 */
#include "widgets/chat/cards/weather_temperature_bar.h"

#include <QPainter>

namespace vexo {

WeatherTemperatureBar::WeatherTemperatureBar(std::optional<std::pair<double, double>> segment, QWidget *parent)
    : QWidget(parent)
    , m_segment(segment)
{
    setObjectName(QStringLiteral("weather-temperature-bar"));
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WeatherTemperatureBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, (height() - 4) / 2.0, width(), 4);
    painter.setBrush(QColor(0, 0, 0, 38));
    painter.drawRoundedRect(track, 2, 2);
    if (!m_segment || m_segment->second <= 0)
        return;
    // Fractions become pixels here: {0.25, 0.5} on a 200-pixel track starts at 50 and is 100 wide.
    const QRectF fill(track.left() + m_segment->first * track.width(), track.top(), m_segment->second * track.width(),
                      track.height());
    painter.setBrush(QColor::fromRgba(0xFFF5AA65));
    painter.drawRoundedRect(fill, 2, 2);
}

} // namespace vexo
