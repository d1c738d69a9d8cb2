/*
 * Paints a coloured ring with a pointer and stacks two centred texts inside it. The constructor
 * lays out the texts and turns the numeric value, if there is one, into a rotation. paintEvent
 * reads that rotation later: when it is absent, neither ring nor pointer is drawn and just the
 * labels remain.
 */
#include "widgets/chat/cards/weather_aqi_gauge.h"

#include "services/chat/render/weather_card_rules.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/chat/cards/weather_card_parts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vexo {

WeatherAqiGauge::WeatherAqiGauge(const WeatherAirQualityData &data, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("weather-aqi-gauge"));
    setFixedSize(kSize, kSize);
    if (const auto value = data.aqiValue())
        m_rotation = weatherAqiPointerRotation(*value);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, int(vexoSpace(parent).stackRelated()), 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    if (!data.airQuality.isEmpty())
        layout->addWidget(createWeatherText(data.airQuality, weatherTextStyle(60, 600, 1.1), this, false), 0,
                          Qt::AlignHCenter);
    if (!data.airQualityText.isEmpty())
        layout->addWidget(createWeatherText(data.airQualityText, weatherTextStyle(20, 600), this, false), 0,
                          Qt::AlignHCenter);
    layout->addStretch();
}

void WeatherAqiGauge::paintEvent(QPaintEvent *)
{
    if (!m_rotation)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(width(), height());
    const double r = s / 2.0;
    const double w = 0.1 * r;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // A pen is centred on its path, so the radius shrinks by half the stroke to keep the ring
    // inside the widget: at 180 px, r is 90, w is 9 and the arc runs at 85.5.
    const double arcRadius = r - w / 2.0;
    const QRectF arcBox(centre.x() - arcRadius, centre.y() - arcRadius, 2 * arcRadius, 2 * arcRadius);
    for (int i = 0; i < 120; ++i) {
        painter.setPen(QPen(QColor::fromRgba(weatherAqiColor(i / 120.0)), w, Qt::SolidLine, Qt::FlatCap));
        // Qt counts angles anticlockwise in 1/16 degree; ours are clockwise from three o'clock.
        const double start = i * 2.5 - 240.0;
        // Segments start 2.5 degrees apart but span about 2.9, so neighbours overlap and no seams
        // show. The first starts at -240 and the last at 57.5, leaving the gap at the bottom.
        painter.drawArc(arcBox, int(-start * 16), int(-2.9 * 16));
    }
    painter.translate(centre);
    painter.rotate(*m_rotation);
    QPainterPath pointer;
    pointer.moveTo(0, -r);
    pointer.lineTo(7, -r + 12);
    pointer.lineTo(-7, -r + 12);
    pointer.closeSubpath();
    painter.fillPath(pointer, Qt::white);
}

} // namespace vexo
