/*
 * Shows wind direction and level on a fixed square. The constructor places the letters and level
 * texts as child widgets in a three by three grid, while paintEvent draws the tick ring and arrow
 * beneath them. The angle is taken from the data once and kept; without one the ring appears
 * alone.
 */
#include "widgets/chat/cards/weather_wind_dial.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/cards/weather_card_parts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <QVBoxLayout>

namespace vexo {

WeatherWindDial::WeatherWindDial(const WeatherWindData &data, const WeatherAssetBases &assets, QWidget *parent)
    : QWidget(parent)
    , m_angle(data.windAngle())
{
    Q_UNUSED(assets);
    setObjectName(QStringLiteral("weather-wind-dial"));
    setFixedSize(kSize, kSize);
    const S s = windowTexts(parent);
    const int inset = int(vexoSpace(parent).insetControl());
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(inset, inset, inset, inset);
    const VexoTextStyle letter = weatherTextStyle(12);
    grid->addWidget(createWeatherText(s.chatWeatherCompassNorth(), letter, this, false), 0, 1, Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(createWeatherText(s.chatWeatherCompassWest(), letter, this, false), 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(createWeatherText(s.chatWeatherCompassEast(), letter, this, false), 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(createWeatherText(s.chatWeatherCompassSouth(), letter, this, false), 2, 1, Qt::AlignHCenter | Qt::AlignBottom);
    auto *centre = new QVBoxLayout;
    centre->setSpacing(0);
    const QString number = weatherWindLevelNumber(data.windLevel);
    QLabel *big = createWeatherText(number, weatherTextStyle(60, 600, 1.1), this, false);
    big->setObjectName(QStringLiteral("weather-wind-level"));
    centre->addWidget(big, 0, Qt::AlignHCenter);
    centre->addWidget(createWeatherText(s.chatWeatherWindLevelValue(number), weatherTextStyle(16), this, false), 0,
                      Qt::AlignHCenter);
    grid->addLayout(centre, 1, 1, Qt::AlignCenter);
    // Stretch goes to the middle row and column alone, which pushes the four letters to the edges
    // and leaves the centre to the level.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
}

void WeatherWindDial::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(width(), height());
    const double u = s / 200.0;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QColor tick = QColor::fromRgba(0x33FFFFFF);
    for (int i = 0; i < 120; ++i) {
        // Ticks are 3 degrees apart. Subtracting 90 puts the first at the top, so the longer ones,
        // every thirtieth, fall at top, right, bottom and left.
        const double angle = qDegreesToRadians(i / 120.0 * 360.0 - 90.0);
        const bool major = i % 30 == 0;
        const double outer = 85 * u;
        // At 180 pixels u is 0.9: ticks end at radius 76.5 and start at 62.1 when major, 69.3
        // otherwise.
        const double inner = outer - (major ? 16 : 8) * u;
        painter.setPen(QPen(tick, major ? 1.5 : 1.0));
        painter.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * inner,
                         centre + QPointF(std::cos(angle), std::sin(angle)) * outer);
    }
    if (!m_angle)
        return;
    // The arrow, drawn natively: from the rim toward the centre's far side, turned by the angle.
    painter.translate(centre);
    // Rotation comes after the move to the centre, so the arrow turns around the middle. At angle
    // 0 the head points down, and positive angles turn it clockwise: at 90 it points left.
    painter.rotate(*m_angle);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // The shaft is two pieces, leaving the 80 pixels between them free for the level text.
    painter.drawLine(QPointF(0, -58), QPointF(0, -40));
    painter.drawLine(QPointF(0, 40), QPointF(0, 58));
    QPainterPath head;
    head.moveTo(0, 58);
    head.lineTo(-6, 48);
    head.lineTo(6, 48);
    head.closeSubpath();
    painter.fillPath(head, Qt::white);
}

} // namespace vexo
