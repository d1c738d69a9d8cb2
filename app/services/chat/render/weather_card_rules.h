#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

namespace vexo {

// The rules that turn the weather cards' codes and labels into pictures, colours and geometry.

// A weather code or condition name ("d07", "LIGHT_SNOW_NIGHT", "305", "晴转多云") as its numeric
// code; 100 (clear day) for an empty or unknown text.
[[nodiscard]] int resolveWeatherCode(const QString &codeOrName);
// The background photo's group ("weather-bg-rain") of a resolved code.
[[nodiscard]] QString weatherBackgroundGroup(int code);
// The icon name of a detail's label ("湿度" gives "icon-humidity-fill").
[[nodiscard]] QString weatherDetailIconName(const QString &label);

// The addresses of the weather assets on the static file servers; empty without a base.
struct WeatherAssetBases
{
    QString designBase;
    QString staticBase;

    [[nodiscard]] QString iconUrl(const QString &codeOrName) const;
    [[nodiscard]] QString backgroundUrl(const QString &codeOrName) const;
    [[nodiscard]] QString detailIconUrl(const QString &label) const;
    [[nodiscard]] QString locationIconUrl() const;
    [[nodiscard]] QString windArrowUrl() const;
};

// A temperature text without its "°" signs, trimmed.
[[nodiscard]] QString weatherHeroTemperatureText(const QString &text);
// A wind level without "级", trimmed.
[[nodiscard]] QString weatherWindLevelNumber(const QString &windLevel);

// The filled part of a forecast day's temperature bar as fractions (start, width) of the track;
// none when a temperature or the range is missing.
[[nodiscard]] std::optional<std::pair<double, double>>
weatherTemperatureSegment(std::optional<double> low, std::optional<double> high,
                          std::optional<std::pair<double, double>> range);

// The air-quality scale colour at fraction t (0 to 1) as ARGB.
[[nodiscard]] quint32 weatherAqiColor(double t);
// The gauge pointer's rotation in degrees for an index value (0 points to the ring's start).
[[nodiscard]] double weatherAqiPointerRotation(double aqi);

// The rain chart's plot area inside a chart of size, and the points of the values on it.
[[nodiscard]] QRectF weatherRainPlotRect(QSizeF size);
[[nodiscard]] QList<QPointF> weatherRainChartPoints(const QRectF &plot, const QList<double> &values);

} // namespace vexo
