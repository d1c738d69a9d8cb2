/*
 * Maps weather codes, names and labels to asset addresses, and readings to bar fractions, colours,
 * angles and chart points. A code or name is first resolved to a number, which names the icon file
 * directly and selects the background through a table of ranges. Unknown codes and labels end in a
 * default picture, while an empty base address gives an empty address. The lookup tables are built
 * on first use and only read afterwards.
 */
#include "services/chat/render/weather_card_rules.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace vexo {

namespace {

const QHash<QString, int> &weatherIconKeys()
{
    // Keys are lower case because resolveWeatherCode lowers its text before looking here.
    static const QHash<QString, int> table = {
        {"d00", 100}, {"d01", 101}, {"d02", 104}, {"n00", 150}, {"n01", 151}, {"n02", 154}, {"d03", 300},
        {"d04", 301}, {"d05", 302}, {"n03", 350}, {"n04", 351}, {"n05", 456}, {"d06", 404}, {"d07", 305},
        {"d08", 306}, {"d09", 307}, {"d10", 310}, {"d11", 311}, {"d12", 312}, {"n06", 405}, {"n07", 313},
        {"n08", 314}, {"n09", 315}, {"n10", 316}, {"n11", 317}, {"n12", 318}, {"d13", 400}, {"d14", 401},
        {"d15", 402}, {"d16", 403}, {"d17", 410}, {"n13", 407}, {"n14", 408}, {"n15", 409}, {"n16", 457},
        {"n17", 499}, {"d18", 500}, {"d19", 399}, {"d20", 502}, {"d29", 509}, {"d30", 510}, {"d31", 511},
        {"d53", 513}, {"d21", 306}, {"d22", 307}, {"d23", 310}, {"d24", 311}, {"d25", 312}, {"d26", 401},
        {"d27", 402}, {"d28", 403},
    };
    return table;
}

const QHash<QString, QString> &weatherConditionNames()
{
    // The values are keys of weatherIconKeys, not numbers, so each one needs an entry there or the
    // name resolves to 100. Keys are upper case to match the lookup.
    static const QHash<QString, QString> table = {
        {"CLEAR_DAY", "d00"}, {"CLEAR_NIGHT", "n00"}, {"PARTLY_CLOUDY_DAY", "d01"}, {"PARTLY_CLOUDY_NIGHT", "n01"},
        {"CLOUDY", "d02"}, {"CLOUDY_NIGHT", "n02"}, {"SHOWER_RAIN", "d03"}, {"THUNDERSHOWER", "d04"},
        {"THUNDERSHOWER_WITH_HAIL", "d05"}, {"SHOWER_RAIN_NIGHT", "n03"}, {"THUNDERSHOWER_NIGHT", "n04"},
        {"THUNDERSHOWER_WITH_HAIL_NIGHT", "n05"}, {"SLEET", "d06"}, {"SLEET_NIGHT", "n06"}, {"LIGHT_RAIN", "d07"},
        {"MODERATE_RAIN", "d08"}, {"HEAVY_RAIN", "d09"}, {"STORM_RAIN", "d10"}, {"HEAVY_STORM_RAIN", "d11"},
        {"SEVERE_STORM_RAIN", "d12"}, {"LIGHT_RAIN_NIGHT", "n07"}, {"MODERATE_RAIN_NIGHT", "n08"},
        {"HEAVY_RAIN_NIGHT", "n09"}, {"STORM_RAIN_NIGHT", "n10"}, {"HEAVY_STORM_RAIN_NIGHT", "n11"},
        {"SEVERE_STORM_RAIN_NIGHT", "n12"}, {"LIGHT_SNOW", "d14"}, {"MODERATE_SNOW", "d15"}, {"HEAVY_SNOW", "d16"},
        {"STORM_SNOW", "d17"}, {"SHOWER_SNOW_DAY", "d13"}, {"SHOWER_SNOW_NIGHT", "n13"}, {"LIGHT_SNOW_NIGHT", "n14"},
        {"MODERATE_SNOW_NIGHT", "n15"}, {"HEAVY_SNOW_NIGHT", "n16"}, {"STORM_SNOW_NIGHT", "n17"}, {"FOG", "d18"},
        {"FREEZING_RAIN", "d19"}, {"LIGHT_HAZE", "d20"}, {"MODERATE_HAZE", "d29"}, {"HEAVY_HAZE", "d53"},
        {"DUST", "d30"}, {"SAND", "d31"}, {"WIND", "d01"},
    };
    return table;
}

struct WeatherBackgroundGroup
{
    const char *name;
    // A single code is written as a range with equal ends, such as {100, 100}.
    std::vector<std::pair<int, int>> ranges; // inclusive
};

const std::vector<WeatherBackgroundGroup> &weatherBackgroundGroups()
{
    // No two ranges overlap, so the order of the groups does not affect the result; an overlapping
    // addition would make the earlier group win.
    static const std::vector<WeatherBackgroundGroup> groups = {
        {"weather-bg-sunny", {{100, 100}, {150, 150}}},
        {"weather-bg-cloudy", {{101, 103}, {151, 153}}},
        {"weather-bg-cloudyday", {{104, 104}, {154, 154}}},
        {"weather-bg-rain", {{300, 309}, {313, 315}, {350, 351}, {399, 399}, {404, 406}, {456, 456}}},
        {"weather-bg-heavyrain", {{310, 312}, {316, 318}}},
        {"weather-bg-snow", {{400, 403}, {407, 410}, {457, 457}, {499, 499}}},
        {"weather-bg-smoke", {{500, 501}, {509, 510}, {514, 515}}},
        {"weather-bg-haze", {{502, 502}, {511, 513}}},
    };
    return groups;
}

QString joinedAsset(const QString &base, const QString &path)
{
    // Without a base the path alone would look like a usable relative address, so the result is
    // empty instead.
    return base.isEmpty() ? QString() : base + path;
}

} // namespace

int resolveWeatherCode(const QString &codeOrName)
{
    // Only the part before the first "转" counts: "d07转d08" is read as "d07" and gives 305.
    const QString first = codeOrName.section(QStringLiteral("转"), 0, 0).trimmed();
    if (first.isEmpty())
        return 100;
    bool whole = false;
    const int number = first.toInt(&whole);
    // A whole number is returned without a check against the tables, so "999" stays 999 and later
    // gets the default background.
    if (whole)
        return number;
    if (const auto it = weatherIconKeys().constFind(first.toLower()); it != weatherIconKeys().cend())
        return *it;
    // Names take two steps: "LIGHT_SNOW_NIGHT" gives "n14", which gives 408.
    if (const auto it = weatherConditionNames().constFind(first.toUpper()); it != weatherConditionNames().cend())
        return weatherIconKeys().value(*it, 100);
    return 100;
}

QString weatherBackgroundGroup(int code)
{
    for (const WeatherBackgroundGroup &group : weatherBackgroundGroups()) {
        for (const auto &[from, to] : group.ranges) {
            if (code >= from && code <= to)
                return QString::fromLatin1(group.name);
        }
    }
    // Codes in the gaps between the ranges, such as 200, get the sunny background.
    return QStringLiteral("weather-bg-sunny");
}

QString weatherDetailIconName(const QString &label)
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("风力"), QStringLiteral("icon-wind-fill")},
        {QStringLiteral("湿度"), QStringLiteral("icon-humidity-fill")},
        {QStringLiteral("降雨概率"), QStringLiteral("icon-humidity-fill")},
        {QStringLiteral("紫外线指数"), QStringLiteral("icon-uv-fill")},
        {QStringLiteral("穿衣建议"), QStringLiteral("icon-tshirt-fill")},
        {QStringLiteral("空气质量"), QStringLiteral("icon-tshirt-fill")},
    };
    return icons.value(label.trimmed(), QStringLiteral("icon-wind-fill"));
}

QString WeatherAssetBases::iconUrl(const QString &codeOrName) const
{
    // The file is named by the number, so "d07" and "305" both lead to 305.svg.
    return joinedAsset(staticBase, QStringLiteral("/assets/svg/weather-icons/%1.svg").arg(resolveWeatherCode(codeOrName)));
}

QString WeatherAssetBases::backgroundUrl(const QString &codeOrName) const
{
    return joinedAsset(designBase, QStringLiteral("/weather/") + weatherBackgroundGroup(resolveWeatherCode(codeOrName))
                                       + QStringLiteral(".png"));
}

QString WeatherAssetBases::detailIconUrl(const QString &label) const
{
    return joinedAsset(designBase, QStringLiteral("/icons/") + weatherDetailIconName(label) + QStringLiteral(".svg"));
}

QString WeatherAssetBases::locationIconUrl() const
{
    return joinedAsset(designBase, QStringLiteral("/icons/system-local-fill.svg"));
}

QString WeatherAssetBases::windArrowUrl() const
{
    // "%20" is an encoded space in the file name. It must not pass through QString::arg, which
    // would read it as a place marker; joinedAsset only concatenates.
    return joinedAsset(designBase, QStringLiteral("/icons/chart-wind-%20indicator.svg"));
}

QString weatherHeroTemperatureText(const QString &text)
{
    QString out = text;
    return out.remove(QChar(0x00B0)).trimmed();
}

QString weatherWindLevelNumber(const QString &windLevel)
{
    QString out = windLevel;
    return out.remove(QStringLiteral("级")).trimmed();
}

std::optional<std::pair<double, double>> weatherTemperatureSegment(std::optional<double> low,
                                                                   std::optional<double> high,
                                                                   std::optional<std::pair<double, double>> range)
{
    if (!low || !high || !range)
        return std::nullopt;
    // With a range of 10 to 30, a low of 15 and a high of 25 give (0.25, 0.5). Nothing is clamped,
    // so the range has to enclose both temperatures for the segment to stay on the track.
    const double span = range->second - range->first;
    if (span > 0)
        return std::pair{(*low - range->first) / span, (*high - *low) / span};
    // A range without width, such as 20 to 20, fills the whole track and avoids dividing by zero.
    return std::pair{0.0, 1.0};
}

quint32 weatherAqiColor(double t)
{
    // Positions must rise strictly, since the gap between neighbours is the divisor below. The
    // last gap is twice as wide as the others.
    static const std::array<std::pair<double, quint32>, 6> stops = {{
        {0.0, 0xFF6DD400},
        {1.0 / 6.0, 0xFFF7B500},
        {2.0 / 6.0, 0xFFF78200},
        {3.0 / 6.0, 0xFFE54545},
        {4.0 / 6.0, 0xFF9747FF},
        {1.0, 0xFF7E0023},
    }};
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        const auto [from, a] = stops[k];
        const auto [to, b] = stops[k + 1];
        if (from <= t && t <= to) {
            const double f = (t - from) / (to - from);
            // Blends one 8-bit channel and puts it back at its own position, so the four results
            // can be joined with "|". Blending the packed number as a whole would carry between
            // channels. At t = 1/12, f is 0.5 and the colour is 0xFFB2C500.
            const auto channel = [f](quint32 x, quint32 y, int shift) {
                const double cx = (x >> shift) & 0xFF;
                const double cy = (y >> shift) & 0xFF;
                return quint32(std::lround(cx + (cy - cx) * f)) << shift;
            };
            return channel(a, b, 24) | channel(a, b, 16) | channel(a, b, 8) | channel(a, b, 0);
        }
    }
    // A t outside 0 to 1 matches no pair and takes the last stop's colour.
    return stops.back().second;
}

double weatherAqiPointerRotation(double aqi)
{
    // Values above 300 stay at the end of the scale. The sweep covers 300 degrees centred on zero:
    // 0 gives -150, 150 gives 0, and 300 or more gives 150.
    const double fraction = std::min(aqi / 300.0, 1.0);
    return fraction * 300.0 - 150.0;
}

QRectF weatherRainPlotRect(QSizeF size)
{
    // The corners leave 34 free on the left, 6 above and 18 below, with none on the right. A 234
    // by 124 chart gives a plot 200 wide and 100 high; a very small chart gives a zero or negative
    // side, which weatherRainChartPoints answers with no points.
    return QRectF(QPointF(34, 6), QPointF(size.width(), size.height() - 18));
}

QList<QPointF> weatherRainChartPoints(const QRectF &plot, const QList<double> &values)
{
    QList<QPointF> points;
    const qsizetype n = values.size();
    if (n == 0 || plot.width() <= 0 || plot.height() <= 0)
        return points;
    for (qsizetype i = 0; i < n; ++i) {
        // A single value sits in the middle, as n - 1 would be a zero divisor; otherwise the first
        // and last points lie on the plot's edges.
        const double x = n == 1 ? plot.center().x() : plot.left() + double(i) * plot.width() / double(n - 1);
        const double value = std::clamp(values[i], 0.0, 100.0);
        // Y grows downwards, so the height is taken off the bottom. In a plot from (34, 6) to
        // (234, 106), the values 0, 50 and 120 give (34, 106), (134, 56) and (234, 6), the last
        // one clamped to 100.
        points.append({x, plot.bottom() - value / 100.0 * plot.height()});
    }
    return points;
}

} // namespace vexo
