#pragma once

#include "models/weather_card_data.h"
#include "services/chat/render/weather_card_rules.h"

#include <QWidget>

#include <optional>

namespace vexo {

// The wind card's compass: a ring of ticks, the four direction letters, an arrow turned to the
// wind's direction and the wind level in the centre.
class WeatherWindDial : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 180;

    WeatherWindDial(const WeatherWindData &data, const WeatherAssetBases &assets, QWidget *parent = nullptr);

    [[nodiscard]] std::optional<int> arrowAngle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<int> m_angle;
};

} // namespace vexo
