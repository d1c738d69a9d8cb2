/*
 * Declares one record type per weather card under a common base, with the small item types they
 * contain. A caller passes a card object to WeatherCardData::fromCard and gets an owned pointer to
 * the matching record, or null. The base carries no kind field, so the concrete type has to be
 * found with a cast such as dynamic_cast. Fields are display texts as received, empty when
 * missing, and the few helper methods derive numbers from them.
 */
#pragma once

#include "common/wire_tree.h"

#include <QCborMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace vexo {

// A name and value pair; detailList creates one only when both were found.
struct WeatherDetail
{
    QString name;
    QString value;
};

// A plain aggregate filled by position in readWeatherForecastItem, so keep the field order in step
// with it. Each text may be empty.
struct WeatherForecastItem
{
    QString day;
    QString icon;
    QString lowTemp;
    QString highTemp;

    // Takes a QCborValue, not a map as the card records do, because a forecast array can hold
    // elements that are not maps; those give none.
    [[nodiscard]] static std::optional<WeatherForecastItem> tryParse(const QCborValue &element);
    [[nodiscard]] static std::optional<WeatherForecastItem> tryParse(const json::WireValue &element);
};

// The common base of the seven weather cards of a chat answer.
struct WeatherCardData
{
    // Must stay virtual: fromCard returns records through a base pointer, and deleting them that
    // way has to destroy the derived strings and lists. It also means the card types are not
    // aggregates, so the readers fill them field by field.
    virtual ~WeatherCardData() = default;

    [[nodiscard]] static bool isWeatherCard(const QString &cardName);
    // The record of a card object ("name", else "type", and its "data"); none for another card
    // or when the card's required fields are missing.
    [[nodiscard]] static std::unique_ptr<WeatherCardData> fromCard(const QCborMap &card);
    [[nodiscard]] static std::unique_ptr<WeatherCardData> fromCard(const json::WireValue &card);
};

// At least one of name and currentTemp was found; do not rely on both.
struct WeatherOverviewData : WeatherCardData
{
    QString name, condition, currentTemp, maxTemp, minTemp, icon;
    QList<WeatherDetail> details;
    [[nodiscard]] static std::optional<WeatherOverviewData> tryParse(const QCborMap &data);
    [[nodiscard]] static std::optional<WeatherOverviewData> tryParse(const json::WireValue &data);
};

// Has both name and currentTemp, which tryParse demands; the other texts may be empty.
struct WeatherDailyData : WeatherCardData
{
    QString name, condition, currentTemp, maxTemp, minTemp, icon, dressingTip;
    [[nodiscard]] static std::optional<WeatherDailyData> tryParse(const QCborMap &data);
    [[nodiscard]] static std::optional<WeatherDailyData> tryParse(const json::WireValue &data);
};

// Made from any object that is not empty, so no single field is guaranteed. temperature and
// description come from the nested highlight object, the rest from the card data itself.
struct WeatherMultiDayData : WeatherCardData
{
    QString name, temperature, description;
    QList<WeatherForecastItem> forecast;
    QString dressingTip;
    [[nodiscard]] static std::optional<WeatherMultiDayData> tryParse(const QCborMap &data);
    [[nodiscard]] static std::optional<WeatherMultiDayData> tryParse(const json::WireValue &data);
    // (lowest, highest) of the forecast's temperatures, or none.
    [[nodiscard]] std::optional<std::pair<double, double>> temperatureRange() const;
};

struct WeatherAdviceData : WeatherCardData
{
    QString name, suggestion, description;
    QList<WeatherDetail> details;
    [[nodiscard]] static std::optional<WeatherAdviceData> tryParse(const QCborMap &data);
    [[nodiscard]] static std::optional<WeatherAdviceData> tryParse(const json::WireValue &data);
};

// wind or windLevel is filled, possibly only one of them.
struct WeatherWindData : WeatherCardData
{
    QString name, date, wind, windLevel, suggestion;
    [[nodiscard]] static std::optional<WeatherWindData> tryParse(const QCborMap &data);
    [[nodiscard]] static std::optional<WeatherWindData> tryParse(const json::WireValue &data);
    // The level without its unit, still as text; empty when the card had no level.
    [[nodiscard]] QString windLevelValue() const;
    // Degrees clockwise from north of the direction the wind blows toward.
    [[nodiscard]] std::optional<int> windAngle() const;
};

struct WeatherAirQualityData : WeatherCardData
{
    QString name, airQuality, airQualityText, suggestion;
    [[nodiscard]] static std::optional<WeatherAirQualityData> tryParse(const QCborMap &data);
    [[nodiscard]] static std::optional<WeatherAirQualityData> tryParse(const json::WireValue &data);
    // Derived from airQuality, not from airQualityText.
    [[nodiscard]] std::optional<double> aqiValue() const;
};

// Only an empty object is refused, so check each part before showing it.
struct WeatherRainData : WeatherCardData
{
    QString location, date, percent, condition;
    QStringList xLabels;
    QList<double> yValues;
    QStringList highlights;
    QString suggestionTitle, suggestionDescription;
    [[nodiscard]] static std::optional<WeatherRainData> tryParse(const QCborMap &data);
    [[nodiscard]] static std::optional<WeatherRainData> tryParse(const json::WireValue &data);
    // Labels and values are paired by index, so a chart needs as many of one as of the other: 4
    // labels with 3 values give false, as do two empty lists.
    [[nodiscard]] bool hasChart() const { return !xLabels.isEmpty() && !yValues.isEmpty() && xLabels.size() == yValues.size(); }
};

// The first signed decimal number of a text ("-3°C" gives -3), or none.
[[nodiscard]] std::optional<double> parseTemperature(const QString &text);

} // namespace vexo
