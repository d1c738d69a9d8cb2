/*
 * Turns the card objects of a chat answer into typed weather records. fromCard finds the card's
 * name, maps its position in cardNames to a record type, and passes the "data" object to that
 * type's tryParse, which returns none when the card lacks what it needs. Each tryParse has two
 * overloads that share one template reader, one for QCborMap or QCborValue input and one for
 * WireValue. Record texts are plain strings, empty when missing. Numbers are taken from them on
 * demand by methods such as temperatureRange and windAngle.
 */
#include "models/weather_card_data.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include <QCborArray>
#include <QRegularExpression>

namespace vexo {

using namespace json;

namespace {

// The order is significant: readWeatherCardData switches on the index in this list. Append a new
// name at the end and add the matching case; inserting one in the middle would send the later
// names to the wrong record type.
const QStringList cardNames { QStringLiteral("WeatherOverview"), QStringLiteral("WeatherDailyFallback"),
    QStringLiteral("WeatherInfoMultiDay"), QStringLiteral("WeatherBehaviorAdvice"), QStringLiteral("WeatherWind"),
    QStringLiteral("WeatherAirQuality"), QStringLiteral("WeatherRain") };

// Returns none when the field yields no text. The readers use this form to test for required
// fields and weatherString to fill them.
std::optional<QString> opt(const auto &o, const char *key)
{
    return stringTrimmedElseTextForm(o.value(QLatin1String(key)));
}

// Folds a missing field into an empty string, so after this call the two cases look the same.
// Checks for required fields that depend on the difference must use opt.
QString weatherString(const auto &o, const char *key)
{
    return opt(o, key).value_or(QString());
}

// Keeps only complete pairs: from [{"name": "a"}, {"name": "b", "value": "c"}] only the second is
// kept. A bad element is skipped without rejecting the card.
QList<WeatherDetail> detailList(const auto &value)
{
    QList<WeatherDetail> result;
    for (const auto &element : arrayOrEmpty(value)) {
        if (!element.isMap())
            continue;
        const auto o = objectOrEmpty(element);
        const auto name = opt(o, "name");
        const auto detailValue = opt(o, "value");
        if (name && detailValue)
            result.append(WeatherDetail { *name, *detailValue });
    }
    return result;
}

// Elements without a text form are dropped, so later entries move up and indexes may differ from
// the source array.
QStringList textList(const auto &value)
{
    QStringList result;
    for (const auto &element : arrayOrEmpty(value)) {
        if (auto text = stringTrimmedElseTextForm(element))
            result.append(*text);
    }
    return result;
}

// Accepts numbers and numeric strings and drops anything else. [1, null, 3] gives two values, so
// beside three labels WeatherRainData::hasChart would then report false.
QList<double> numberList(const auto &value)
{
    QList<double> result;
    for (const auto &element : arrayOrEmpty(value)) {
        if (isNumber(element))
            result.append(element.toDouble());
        else if (element.isString()) {
            if (const auto number = parseDecimalReal(element.toString()))
                result.append(*number);
        }
    }
    return result;
}

// Moves a parsed record to the heap and hands it out as its base type; an absent record becomes a
// null pointer. The caller owns the result.
template <typename T>
std::unique_ptr<WeatherCardData> boxed(std::optional<T> record)
{
    if (!record)
        return nullptr;
    return std::make_unique<T>(std::move(*record));
}

std::unique_ptr<WeatherCardData> readWeatherCardData(const auto &card)
{
    auto name = opt(card, "name");
    // "type" is consulted only when "name" gives no text. A card with an unknown "name" is not
    // rescued by a valid "type".
    if (!name)
        name = opt(card, "type");
    if (!name)
        return nullptr;
    const auto data = objectAt(card, "data");
    // indexOf compares exactly, including case, and gives -1 for an unknown name, which lands in
    // the default branch. The case numbers are positions in cardNames.
    switch (cardNames.indexOf(*name)) {
    case 0: return boxed(WeatherOverviewData::tryParse(data));
    case 1: return boxed(WeatherDailyData::tryParse(data));
    case 2: return boxed(WeatherMultiDayData::tryParse(data));
    case 3: return boxed(WeatherAdviceData::tryParse(data));
    case 4: return boxed(WeatherWindData::tryParse(data));
    case 5: return boxed(WeatherAirQualityData::tryParse(data));
    case 6: return boxed(WeatherRainData::tryParse(data));
    default: return nullptr;
    }
}

// Takes any element and rejects those that are not maps. An empty map is accepted and gives an
// item with four empty texts, so users of the forecast must cope with empty temperatures.
std::optional<WeatherForecastItem> readWeatherForecastItem(const auto &element)
{
    if (!element.isMap())
        return std::nullopt;
    const auto o = objectOrEmpty(element);
    return WeatherForecastItem { weatherString(o, "day"), weatherString(o, "icon"), weatherString(o, "lowTemp"), weatherString(o, "highTemp") };
}

std::optional<WeatherOverviewData> readWeatherOverviewData(const auto &d)
{
    // Either field is enough here: a card with only a temperature is accepted, and one with only a
    // name too. readWeatherDailyData is stricter.
    if (!opt(d, "name") && !opt(d, "currentTemp"))
        return std::nullopt;
    WeatherOverviewData r;
    r.name = weatherString(d, "name");
    r.condition = weatherString(d, "condition");
    r.currentTemp = weatherString(d, "currentTemp");
    r.maxTemp = weatherString(d, "maxTemp");
    r.minTemp = weatherString(d, "minTemp");
    r.icon = weatherString(d, "icon");
    r.details = detailList(d.value(QLatin1String("details")));
    return r;
}

std::optional<WeatherDailyData> readWeatherDailyData(const auto &d)
{
    // Both fields are required, unlike in the overview card; a missing one drops the whole record.
    if (!opt(d, "name") || !opt(d, "currentTemp"))
        return std::nullopt;
    WeatherDailyData r;
    r.name = weatherString(d, "name");
    r.condition = weatherString(d, "condition");
    r.currentTemp = weatherString(d, "currentTemp");
    r.maxTemp = weatherString(d, "maxTemp");
    r.minTemp = weatherString(d, "minTemp");
    r.icon = weatherString(d, "icon");
    r.dressingTip = weatherString(d, "dressingTip");
    return r;
}

std::optional<WeatherMultiDayData> readWeatherMultiDayData(const auto &d)
{
    // Only an empty object is rejected. A single key of whatever name lets the card through, so
    // every field, the forecast included, may still be empty.
    if (d.size() == 0)
        return std::nullopt;
    const auto highlight = objectAt(d, "highlight");
    WeatherMultiDayData r;
    r.name = weatherString(d, "name");
    r.temperature = weatherString(highlight, "temperature");
    r.description = weatherString(highlight, "description");
    // Goes through the public tryParse so that both source kinds work. Elements that are not maps
    // are left out, and the others keep their order.
    for (const auto &element : arrayOrEmpty(d.value(QLatin1String("forecast")))) {
        if (auto item = WeatherForecastItem::tryParse(element))
            r.forecast.append(*item);
    }
    r.dressingTip = weatherString(d, "dressingTip");
    return r;
}

std::optional<WeatherAdviceData> readWeatherAdviceData(const auto &d)
{
    // Name and suggestion are required; description and details may end up empty.
    if (!opt(d, "name") || !opt(d, "suggestion"))
        return std::nullopt;
    WeatherAdviceData r;
    r.name = weatherString(d, "name");
    r.suggestion = weatherString(d, "suggestion");
    r.description = weatherString(d, "description");
    r.details = detailList(d.value(QLatin1String("details")));
    return r;
}

std::optional<WeatherWindData> readWeatherWindData(const auto &d)
{
    WeatherWindData r;
    r.name = weatherString(d, "name");
    r.date = weatherString(d, "date");
    r.wind = weatherString(d, "wind");
    r.windLevel = weatherString(d, "windLevel");
    r.suggestion = weatherString(d, "suggestion");
    // Checked after filling because one of the two is enough: a level without a direction is a
    // valid card, and so is the reverse. An empty text counts as missing.
    if (r.wind.isEmpty() && r.windLevel.isEmpty())
        return std::nullopt;
    return r;
}

std::optional<WeatherAirQualityData> readWeatherAirQualityData(const auto &d)
{
    WeatherAirQualityData r;
    r.name = weatherString(d, "name");
    r.airQuality = weatherString(d, "airQuality");
    r.airQualityText = weatherString(d, "airQualityText");
    r.suggestion = weatherString(d, "suggestion");
    // Accepts a card with only the number or only its wording, so airQuality may be empty in a
    // valid record.
    if (r.airQuality.isEmpty() && r.airQualityText.isEmpty())
        return std::nullopt;
    return r;
}

std::optional<WeatherRainData> readWeatherRainData(const auto &d)
{
    if (d.size() == 0)
        return std::nullopt;
    // The labels, values and highlights sit in the nested "chartData" object, while the title and
    // description come from "suggestion", which is an object here and a text in the other cards.
    const auto chart = objectAt(d, "chartData");
    const auto suggestion = objectAt(d, "suggestion");
    WeatherRainData r;
    r.location = weatherString(d, "location");
    r.date = weatherString(d, "date");
    r.percent = weatherString(d, "percent");
    r.condition = weatherString(d, "condition");
    // x and y are filtered separately, so their lengths can differ even if the source arrays
    // matched. Ask hasChart before pairing them by index.
    r.xLabels = textList(chart.value(QLatin1String("x")));
    r.yValues = numberList(chart.value(QLatin1String("y")));
    r.highlights = textList(chart.value(QLatin1String("highlight")));
    r.suggestionTitle = weatherString(suggestion, "title");
    r.suggestionDescription = weatherString(suggestion, "description");
    return r;
}

} // namespace

// Tests the name alone. A true result does not promise a record, since fromCard can still return
// null when the data lacks required fields.
bool WeatherCardData::isWeatherCard(const QString &cardName)
{
    return cardNames.contains(cardName);
}

std::unique_ptr<WeatherCardData> WeatherCardData::fromCard(const QCborMap &card)
{
    return readWeatherCardData(card);
}

std::unique_ptr<WeatherCardData> WeatherCardData::fromCard(const json::WireValue &card)
{
    return readWeatherCardData(card);
}

std::optional<WeatherForecastItem> WeatherForecastItem::tryParse(const QCborValue &element)
{
    return readWeatherForecastItem(element);
}

std::optional<WeatherForecastItem> WeatherForecastItem::tryParse(const json::WireValue &element)
{
    return readWeatherForecastItem(element);
}

std::optional<WeatherOverviewData> WeatherOverviewData::tryParse(const QCborMap &d)
{
    return readWeatherOverviewData(d);
}

std::optional<WeatherOverviewData> WeatherOverviewData::tryParse(const json::WireValue &d)
{
    return readWeatherOverviewData(d);
}

std::optional<WeatherDailyData> WeatherDailyData::tryParse(const QCborMap &d)
{
    return readWeatherDailyData(d);
}

std::optional<WeatherDailyData> WeatherDailyData::tryParse(const json::WireValue &d)
{
    return readWeatherDailyData(d);
}

std::optional<WeatherMultiDayData> WeatherMultiDayData::tryParse(const QCborMap &d)
{
    return readWeatherMultiDayData(d);
}

std::optional<WeatherMultiDayData> WeatherMultiDayData::tryParse(const json::WireValue &d)
{
    return readWeatherMultiDayData(d);
}

// Lows and highs both feed both ends of the range, so an item with its two temperatures swapped
// does no harm. With "12°C", "20°C", "9°C" and "--" the range goes from (12, 12) to (12, 20) to
// (9, 20), and the last text is ignored. No readable temperature at all gives none.
std::optional<std::pair<double, double>> WeatherMultiDayData::temperatureRange() const
{
    std::optional<std::pair<double, double>> range;
    const auto take = [&](const QString &text) {
        // The first number sets both ends; starting from zeros instead would pull 0 into every
        // range.
        if (const auto t = parseTemperature(text))
            range = range ? std::pair(std::min(range->first, *t), std::max(range->second, *t)) : std::pair(*t, *t);
    };
    for (const WeatherForecastItem &item : forecast) {
        take(item.lowTemp);
        take(item.highTemp);
    }
    return range;
}

std::optional<WeatherAdviceData> WeatherAdviceData::tryParse(const QCborMap &d)
{
    return readWeatherAdviceData(d);
}

std::optional<WeatherAdviceData> WeatherAdviceData::tryParse(const json::WireValue &d)
{
    return readWeatherAdviceData(d);
}

std::optional<WeatherWindData> WeatherWindData::tryParse(const QCborMap &d)
{
    return readWeatherWindData(d);
}

std::optional<WeatherWindData> WeatherWindData::tryParse(const json::WireValue &d)
{
    return readWeatherWindData(d);
}

// Strips the level unit so that only the figure remains: "3-4级" gives "3-4". It works on a copy,
// as remove changes its string in place. The result is still text and may be a span, so it is not
// converted to a number.
QString WeatherWindData::windLevelValue() const
{
    return QString(windLevel).remove(QStringLiteral("级")).trimmed();
}

std::optional<int> WeatherWindData::windAngle() const
{
    // A wind is named after where it comes from, while the angle says where it goes, hence the
    // half turn: a north wind gives 180 and an east wind 270.
    static const std::pair<const char *, int> angles[] = { { "北风", 180 }, { "东北风", 225 }, { "东风", 270 },
        { "东南风", 315 }, { "南风", 0 }, { "西南风", 45 }, { "西风", 90 }, { "西北风", 135 } };
    const QString direction = wind.trimmed();
    for (const auto &[word, angle] : angles) {
        // Compares the whole text, so the north wind entry cannot match inside a northeast wind
        // and the table order does not matter. A text with anything added, such as a level, gives
        // none.
        if (direction == QString::fromUtf8(word))
            return angle;
    }
    return std::nullopt;
}

std::optional<WeatherAirQualityData> WeatherAirQualityData::tryParse(const QCborMap &d)
{
    return readWeatherAirQualityData(d);
}

std::optional<WeatherAirQualityData> WeatherAirQualityData::tryParse(const json::WireValue &d)
{
    return readWeatherAirQualityData(d);
}

// Parsed on each call from the stored text. The record may have been accepted for its
// airQualityText alone, so callers must expect none.
std::optional<double> WeatherAirQualityData::aqiValue() const
{
    return parseDecimalReal(airQuality);
}

std::optional<WeatherRainData> WeatherRainData::tryParse(const QCborMap &d)
{
    return readWeatherRainData(d);
}

std::optional<WeatherRainData> WeatherRainData::tryParse(const json::WireValue &d)
{
    return readWeatherRainData(d);
}

// Searches anywhere in the text and takes the first hit: "12~20°C" gives 12. A leading plus sign
// is skipped, so "+5" gives 5, and a text without digits such as "--" gives none.
std::optional<double> parseTemperature(const QString &text)
{
    // Static, so the pattern is compiled once and reused by later calls.
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0).toDouble();
}

} // namespace vexo
