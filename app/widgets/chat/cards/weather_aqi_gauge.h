#pragma once

#include "models/weather_card_data.h"

#include <QWidget>

#include <optional>

namespace vexo {

// The air-quality ring: 300 degrees of the index colour scale with a pointer at the value, and
// the value and its band in the centre. Without a numeric value only the texts show.
class WeatherAqiGauge : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 180;

    explicit WeatherAqiGauge(const WeatherAirQualityData &data, QWidget *parent = nullptr);

    // The pointer's rotation in degrees; none without a numeric value.
    [[nodiscard]] std::optional<double> pointerRotation() const { return m_rotation; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_rotation;
};

} // namespace vexo
