#pragma once

#include <QWidget>

#include <optional>
#include <utility>

namespace vexo {

// A forecast day's temperature bar: a faint track with the day's span filled in orange.
class WeatherTemperatureBar : public QWidget
{
    Q_OBJECT

public:
    // segment: start and width as fractions of the track; none draws the track alone.
    explicit WeatherTemperatureBar(std::optional<std::pair<double, double>> segment, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<std::pair<double, double>> &segment() const { return m_segment; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<std::pair<double, double>> m_segment;
};

} // namespace vexo
