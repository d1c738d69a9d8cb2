/*
 * Covers the rules behind the weather cards: turning a weather text into a numeric code, choosing
 * backgrounds, icons and addresses from it, and working out the texts, colours and positions that
 * are drawn. The code is the shared link, since both the icon and the background address are
 * derived from it. The drawing rules are plain calculations on numbers, so they are tested without
 * any widget.
 */
#include "services/chat/render/weather_card_rules.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The text may be a number, a short key such as d07 in either case, or an upper or lower case
// name. Where 转 joins two states, the part before it counts: "d07转d02" gives 305, as d07 alone
// does. Empty or unknown text falls back to 100.
TEST(WeatherCardRules, CodesFromKeysNamesAndNumbers)
{
    const struct
    {
        const char *text;
        int code;
    } cases[] = {
        {"", 100},       {"  ", 100},          {"305", 305},          {"d07", 305},
        {"D07", 305},    {"n05", 456},         {"d53", 513},          {"d28", 403},
        {"LIGHT_SNOW_NIGHT", 408}, {"light_rain", 305}, {"WIND", 101}, {"HEAVY_HAZE", 513},
        {"晴转多云", 100}, {"d07转d02", 305},  {" 400 转 100", 400},   {"unknown", 100},
        {"CLEAR_NIGHT", 150},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveWeatherCode(QString::fromUtf8(c.text)), c.code) << c.text;
}

// Single codes and narrow ranges win over the hundreds around them: 406 and 456 are rain among the
// snow codes, 310 to 318 are heavy rain, and 502 and 513 are haze among the smoke codes. A code
// outside the groups, such as 999, gets the sunny background.
TEST(WeatherCardRules, BackgroundGroups)
{
    const struct
    {
        int code;
        const char *group;
    } cases[] = {
        {100, "weather-bg-sunny"},     {150, "weather-bg-sunny"},     {101, "weather-bg-cloudy"},
        {153, "weather-bg-cloudy"},    {104, "weather-bg-cloudyday"}, {154, "weather-bg-cloudyday"},
        {300, "weather-bg-rain"},      {309, "weather-bg-rain"},      {305, "weather-bg-rain"},
        {399, "weather-bg-rain"},      {406, "weather-bg-rain"},      {456, "weather-bg-rain"},
        {310, "weather-bg-heavyrain"}, {318, "weather-bg-heavyrain"}, {400, "weather-bg-snow"},
        {408, "weather-bg-snow"},      {499, "weather-bg-snow"},      {500, "weather-bg-smoke"},
        {515, "weather-bg-smoke"},     {502, "weather-bg-haze"},      {513, "weather-bg-haze"},
        {999, "weather-bg-sunny"},     {319, "weather-bg-sunny"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(weatherBackgroundGroup(c.code), QString::fromUtf8(c.group)) << c.code;
}

TEST(WeatherCardRules, DetailIconsAndAssetAddresses)
{
    const struct
    {
        const char *label;
        const char *icon;
    } cases[] = {
        {"风力", "icon-wind-fill"},        {"湿度", "icon-humidity-fill"}, {"降雨概率", "icon-humidity-fill"},
        {"紫外线指数", "icon-uv-fill"},    {"穿衣建议", "icon-tshirt-fill"}, {" 空气质量 ", "icon-tshirt-fill"},
        {"体感温度", "icon-wind-fill"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(weatherDetailIconName(QString::fromUtf8(c.label)), QString::fromUtf8(c.icon)) << c.label;

    // The two bases differ so that a mix-up shows: weather icons come from the second, backgrounds
    // and the other icons from the first. The text is resolved to a code before the address is
    // built: d07 gives 305 and so 305.svg, while LIGHT_SNOW_NIGHT gives 408 and so the snow
    // background.
    const WeatherAssetBases bases{QStringLiteral("https://design.example"), QStringLiteral("https://static.example")};
    EXPECT_EQ(bases.iconUrl(QStringLiteral("d07")), QStringLiteral("https://static.example/assets/svg/weather-icons/305.svg"));
    EXPECT_EQ(bases.backgroundUrl(QStringLiteral("LIGHT_SNOW_NIGHT")),
              QStringLiteral("https://design.example/weather/weather-bg-snow.png"));
    EXPECT_EQ(bases.detailIconUrl(QStringLiteral("湿度")),
              QStringLiteral("https://design.example/icons/icon-humidity-fill.svg"));
    EXPECT_EQ(bases.windArrowUrl(), QStringLiteral("https://design.example/icons/chart-wind-%20indicator.svg"));
    // Without a base the address is empty instead of a path with no host.
    EXPECT_TRUE(WeatherAssetBases{}.iconUrl(QStringLiteral("d07")).isEmpty());
}

// The degree sign and the 级 suffix are dropped and the ends trimmed, while the rest stays, so the
// range 3-4 remains a range.
TEST(WeatherCardRules, TextsOfTemperatureAndWind)
{
    EXPECT_EQ(weatherHeroTemperatureText(QStringLiteral("26°C")), QStringLiteral("26C"));
    EXPECT_EQ(weatherHeroTemperatureText(QStringLiteral(" 26° ")), QStringLiteral("26"));
    EXPECT_EQ(weatherWindLevelNumber(QStringLiteral("3级")), QStringLiteral("3"));
    EXPECT_EQ(weatherWindLevelNumber(QStringLiteral(" 3-4级 ")), QStringLiteral("3-4"));
    EXPECT_EQ(weatherWindLevelNumber(QString()), QString());
}

TEST(WeatherCardRules, TemperatureSegments)
{
    // The range spans 12 degrees. A low of 0 lies 3 above its bottom, so the segment starts at
    // 3/12 = 0.25. The second value is the length and not the end: 6/12 = 0.5.
    const std::pair<double, double> range{-3, 9};
    auto segment = weatherTemperatureSegment(0, 6, range);
    ASSERT_TRUE(segment);
    EXPECT_DOUBLE_EQ(segment->first, 0.25);
    EXPECT_DOUBLE_EQ(segment->second, 0.5);
    // A range of zero width cannot be divided by, so the segment fills the whole bar.
    segment = weatherTemperatureSegment(5, 5, std::pair{5.0, 5.0});
    ASSERT_TRUE(segment);
    EXPECT_DOUBLE_EQ(segment->first, 0);
    EXPECT_DOUBLE_EQ(segment->second, 1);
    EXPECT_FALSE(weatherTemperatureSegment(std::nullopt, 6, range));
    EXPECT_FALSE(weatherTemperatureSegment(0, 6, std::nullopt));
}

TEST(WeatherCardRules, AqiColourAndPointer)
{
    EXPECT_EQ(weatherAqiColor(0), 0xFF6DD400u);
    EXPECT_EQ(weatherAqiColor(1.0 / 6.0), 0xFFF7B500u);
    EXPECT_EQ(weatherAqiColor(1), 0xFF7E0023u);
    // Positions above 1 keep the colour of the last stop.
    EXPECT_EQ(weatherAqiColor(1.5), 0xFF7E0023u);
    // Halfway between the first two stops: each channel's midpoint.
    const quint32 mid = weatherAqiColor(1.0 / 12.0);
    EXPECT_EQ(mid >> 24, 0xFFu);
    EXPECT_NEAR(double((mid >> 16) & 0xFF), (0x6D + 0xF7) / 2.0, 0.5);
    // The midpoint of 0xD4 and 0xB5 is 196.5, which no whole channel value can hit; the tolerance
    // of 0.5 accepts rounding either way.
    EXPECT_NEAR(double((mid >> 8) & 0xFF), (0xD4 + 0xB5) / 2.0, 0.5);
    EXPECT_EQ(mid & 0xFF, 0u);
    // The angle is the index minus 150 degrees, with the index capped at 300: 75 gives -75, and
    // 520 gives the same 150 as 300.
    EXPECT_DOUBLE_EQ(weatherAqiPointerRotation(75), -75);
    EXPECT_DOUBLE_EQ(weatherAqiPointerRotation(150), 0);
    EXPECT_DOUBLE_EQ(weatherAqiPointerRotation(300), 150);
    EXPECT_DOUBLE_EQ(weatherAqiPointerRotation(520), 150);
    EXPECT_DOUBLE_EQ(weatherAqiPointerRotation(0), -150);
}

TEST(WeatherCardRules, RainChartPoints)
{
    const QRectF plot = weatherRainPlotRect(QSizeF(334, 100));
    // The plot leaves 34 at the left, 6 at the top and 18 at the bottom, and reaches the right
    // edge.
    EXPECT_EQ(plot, QRectF(34, 6, 300, 76));
    const QList<QPointF> points = weatherRainChartPoints(plot, {0, 50, 150, -10});
    ASSERT_EQ(points.size(), 4);
    EXPECT_DOUBLE_EQ(points[0].x(), 34);
    EXPECT_DOUBLE_EQ(points[3].x(), 334);
    EXPECT_DOUBLE_EQ(points[0].y(), 82);
    // Height is measured up from the bottom line at 82: 50 percent of 76 is 38, and 82 - 38 = 44.
    EXPECT_DOUBLE_EQ(points[1].y(), 44);
    EXPECT_DOUBLE_EQ(points[2].y(), 6);  // above 100 sits on the top line
    EXPECT_DOUBLE_EQ(points[3].y(), 82); // below 0 on the bottom line
    const QList<QPointF> single = weatherRainChartPoints(plot, {40});
    ASSERT_EQ(single.size(), 1);
    // A single point has no spacing to follow and sits in the middle: 34 + 300 / 2 = 184.
    EXPECT_DOUBLE_EQ(single[0].x(), 184);
    // A width of 30 is less than the left margin of 34, so there is no plot area and no points are
    // made.
    EXPECT_TRUE(weatherRainChartPoints(weatherRainPlotRect(QSizeF(30, 100)), {1, 2}).isEmpty());
}

} // namespace
} // namespace vexo
