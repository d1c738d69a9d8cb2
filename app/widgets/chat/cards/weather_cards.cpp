/*
 * Turns a typed weather record into a finished card widget. buildWeatherCard finds the record's
 * concrete type and hands it to the matching builder, which creates a shell, adds its parts from
 * top to bottom and returns it. Fields that are empty mostly leave out their part, so a sparse
 * record gives a shorter card. Parts are created with the shell, or a row inside it, as parent, so
 * Qt's ownership tree frees them with the card. Theme values and translated texts are looked up
 * through the parent passed in.
 */
#include "widgets/chat/cards/weather_cards.h"

#include "common/json_read.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/cards/weather_aqi_gauge.h"
#include "widgets/chat/cards/weather_card_parts.h"
#include "widgets/chat/cards/weather_rain_chart.h"
#include "widgets/chat/cards/weather_temperature_bar.h"
#include "widgets/chat/cards/weather_wind_dial.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Drops empty parts before joining, so no separator is left dangling: "Paris" and an empty
// condition give just "Paris". When all parts are empty the result is empty, which several callers
// use to leave out the title or range.
QString typedWeatherJoined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(separator);
}

// The key becomes the object name, by which the card can be found or styled. An absent background
// means no photo, and an absent spacing leaves the choice to the shell's default.
WeatherCardShell *typedWeatherShell(const char *key, const WeatherAssetBases &assets, std::optional<QString> background,
                               QWidget *parent, std::optional<double> spacing = std::nullopt)
{
    auto *shell = new WeatherCardShell(assets, std::move(background), spacing, parent);
    shell->setObjectName(QString::fromLatin1(key));
    return shell;
}

// Returns the row and hands its layout back through the reference, so callers can start with a
// null pointer. Margins are zero because the shell already provides the outer gutter; the spacing
// stays at the style's default unless the caller sets it.
QWidget *typedWeatherRow(QWidget *parent, QHBoxLayout *&layout)
{
    auto *row = new QWidget(parent);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return row;
}

// The vertical counterpart of typedWeatherRow, with a tight spacing of 4 that the wind card later
// replaces with a wider one.
QWidget *typedWeatherColumn(QWidget *parent, QVBoxLayout *&layout)
{
    auto *column = new QWidget(parent);
    layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return column;
}

QWidget *typedWeatherOverview(const WeatherOverviewData &d, const WeatherAssetBases &assets, QWidget *parent)
{
    // The icon code does double duty: it picks the background photo here and the condition icon
    // further down.
    WeatherCardShell *shell = typedWeatherShell("weather-overview-card", assets, d.icon, parent);
    if (const QString title = typedWeatherJoined({d.name, d.condition}, QStringLiteral(" · ")); !title.isEmpty())
        shell->addPart(createWeatherTitle(title, assets, shell));
    QHBoxLayout *rowLayout = nullptr;
    QWidget *row = typedWeatherRow(shell, rowLayout);
    QVBoxLayout *left = nullptr;
    QWidget *leftColumn = typedWeatherColumn(row, left);
    if (!d.currentTemp.isEmpty())
        left->addWidget(createWeatherHeroTemperature(d.currentTemp, 60, leftColumn));
    // Unlike the temperature above, this label is added even when both limits are empty.
    left->addWidget(createWeatherText(typedWeatherJoined({d.maxTemp, d.minTemp}, QStringLiteral(" ")),
                                      weatherTextStyle(12), leftColumn));
    // The stretch lets the left column take the free width, which pushes the 80 px icon to the
    // right edge.
    rowLayout->addWidget(leftColumn, 1);
    if (!d.icon.isEmpty())
        rowLayout->addWidget(createWeatherRemoteIcon(assets.iconUrl(d.icon), 80, row));
    shell->addPart(row);
    if (!d.details.isEmpty())
        shell->addPart(createWeatherDetailGrid(d.details, assets, shell));
    return shell;
}

QWidget *typedWeatherDaily(const WeatherDailyData &d, const WeatherAssetBases &assets, QWidget *parent)
{
    // The spacing is passed explicitly here, so this card does not use the default gap of the
    // other cards.
    WeatherCardShell *shell = typedWeatherShell("weather-daily-card", assets, d.icon, parent, vexoSpace(parent).stackRelated());
    // Title and temperature are added without a check for empty fields; just the range and the
    // dressing tip are optional on this card.
    shell->addPart(createWeatherTitle(typedWeatherJoined({d.name, d.condition}, QStringLiteral(" · ")), assets, shell));
    shell->addPart(createWeatherHeroTemperature(d.currentTemp, 60, shell));
    if (const QString range = typedWeatherJoined({d.maxTemp, d.minTemp}, QStringLiteral(" ")); !range.isEmpty())
        shell->addPart(createWeatherText(range, weatherTextStyle(14, 400, 1.6, 0.8), shell));
    if (!d.dressingTip.isEmpty())
        shell->addPart(createWeatherSuggestion(windowTexts(parent).chatWeatherDressingTips(), d.dressingTip, false, shell));
    return shell;
}

QWidget *typedWeatherMultiDay(const WeatherMultiDayData &d, const WeatherAssetBases &assets, QWidget *parent)
{
    WeatherCardShell *shell = typedWeatherShell("weather-multi-day-card", assets, std::nullopt, parent);
    // Having neither a name nor a forecast counts as having no data. The card then consists of a
    // title with the notice alone, whatever the other fields hold.
    if (d.forecast.isEmpty() && d.name.isEmpty()) {
        shell->addPart(createWeatherTitle(windowTexts(parent).chatWeatherEmpty(), assets, shell));
        return shell;
    }
    if (!d.name.isEmpty())
        shell->addPart(createWeatherTitle(d.name, assets, shell));
    // Temperature and description share one column, so they sit 4 px apart instead of the shell's
    // wider gap. The outer check prevents an empty column from adding a gap of its own.
    if (!d.temperature.isEmpty() || !d.description.isEmpty()) {
        QVBoxLayout *layout = nullptr;
        QWidget *highlight = typedWeatherColumn(shell, layout);
        if (!d.temperature.isEmpty())
            layout->addWidget(createWeatherHeroTemperature(d.temperature, 56, highlight));
        if (!d.description.isEmpty())
            layout->addWidget(createWeatherText(d.description, weatherTextStyle(14), highlight));
        shell->addPart(highlight);
    }
    // Taken once, before the loop, and passed to each row, so that all bars are drawn against the
    // same scale and can be compared between days.
    const auto range = d.temperatureRange();
    for (const WeatherForecastItem &item : d.forecast) {
        QHBoxLayout *layout = nullptr;
        QWidget *row = typedWeatherRow(shell, layout);
        row->setObjectName(QStringLiteral("weather-forecast-row"));
        layout->setSpacing(int(vexoSpace(parent).insetCard()));
        QLabel *day = createWeatherText(item.day, weatherTextStyle(14), row, false);
        // Each forecast row has its own layout, so nothing aligns the columns across rows except
        // these fixed widths: 60 for the day, 20 for the icon and 34 for each temperature. The bar
        // gets the rest, which makes the bars equally long and their segments comparable.
        day->setFixedWidth(60);
        layout->addWidget(day);
        layout->addWidget(createWeatherRemoteIcon(assets.iconUrl(item.icon), 20, row));
        QLabel *low = createWeatherText(item.lowTemp, weatherTextStyle(14), row, false);
        low->setFixedWidth(34);
        layout->addWidget(low);
        // The temperatures arrive as text and are parsed just for the bar; the labels on both
        // sides show the original strings.
        auto *bar = new WeatherTemperatureBar(weatherTemperatureSegment(parseTemperature(item.lowTemp),
                                                                        parseTemperature(item.highTemp), range),
                                              row);
        layout->addWidget(bar, 1);
        QLabel *high = createWeatherText(item.highTemp, weatherTextStyle(14), row, false);
        high->setFixedWidth(34);
        // Right alignment lines the high temperatures up with the card's edge, even when they
        // differ in length.
        high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(high);
        shell->addPart(row);
    }
    if (!d.dressingTip.isEmpty())
        shell->addPart(createWeatherText(d.dressingTip, weatherTextStyle(14, 400, 1.6, 0.8), shell));
    return shell;
}

QWidget *typedWeatherAdvice(const WeatherAdviceData &d, const WeatherAssetBases &assets, QWidget *parent)
{
    WeatherCardShell *shell = typedWeatherShell("weather-advice-card", assets, std::nullopt, parent);
    shell->addPart(createWeatherTitle(d.name, assets, shell));
    // The suggestion is the main statement of this card, so it is added unconditionally and set at
    // twice the size of the description.
    QLabel *suggestion = createWeatherText(d.suggestion, weatherTextStyle(28, 600, 1.25), shell);
    suggestion->setAlignment(Qt::AlignHCenter);
    shell->addPart(suggestion);
    if (!d.description.isEmpty()) {
        QLabel *description = createWeatherText(d.description, weatherTextStyle(14), shell);
        description->setAlignment(Qt::AlignHCenter);
        shell->addPart(description);
    }
    // Tiles go straight into the shell, one below the other at full width, rather than into the
    // two-column grid of the overview card.
    for (const WeatherDetail &detail : d.details)
        shell->addPart(createWeatherDetailTile(detail.name, detail.value, assets, shell));
    return shell;
}

QWidget *typedWeatherAirQuality(const WeatherAirQualityData &d, const WeatherAssetBases &assets, QWidget *parent)
{
    WeatherCardShell *shell = typedWeatherShell("weather-air-quality-card", assets, std::nullopt, parent);
    if (!d.name.isEmpty())
        shell->addPart(createWeatherTitle(d.name, assets, shell));
    QHBoxLayout *layout = nullptr;
    QWidget *row = typedWeatherRow(shell, layout);
    // The gauge has a fixed size, so the alignment centres it in the row instead of leaving it at
    // the left. It is added even without a numeric value, since it can still show its texts.
    layout->addWidget(new WeatherAqiGauge(d, row), 0, Qt::AlignHCenter);
    shell->addPart(row);
    if (!d.suggestion.isEmpty())
        shell->addPart(createWeatherSuggestion(windowTexts(parent).chatWeatherHealthSuggestion(), d.suggestion, false, shell));
    return shell;
}

QWidget *typedWeatherRain(const WeatherRainData &d, const WeatherAssetBases &assets, QWidget *parent)
{
    WeatherCardShell *shell = typedWeatherShell("weather-rain-card", assets, std::nullopt, parent);
    if (const QString title = typedWeatherJoined({d.location, d.date}, QStringLiteral("·")); !title.isEmpty())
        shell->addPart(createWeatherTitle(title, assets, shell));
    if (!d.percent.isEmpty())
        shell->addPart(createWeatherText(d.percent + u'%', weatherTextStyle(60, 600, 1.1), shell, false));
    if (!d.condition.isEmpty())
        shell->addPart(createWeatherText(d.condition, weatherTextStyle(20, 600), shell));
    // The chart is created just when the record says it has data for one. The two theme distances
    // are read here and passed in as plain numbers.
    if (d.hasChart())
        shell->addPart(new WeatherRainChart(d.xLabels, d.yValues, d.highlights, vexoSpace(parent).stackRelated(),
                                            vexoSpace(parent).inlineTight(), shell));
    // The description decides whether the block appears; a title without a description is not
    // shown. The heading is dimmed here, unlike in the other cards.
    if (!d.suggestionDescription.isEmpty())
        shell->addPart(createWeatherSuggestion(d.suggestionTitle, d.suggestionDescription, true, shell));
    return shell;
}

QWidget *typedWeatherWind(const WeatherWindData &d, const WeatherAssetBases &assets, QWidget *parent)
{
    WeatherCardShell *shell = typedWeatherShell("weather-wind-card", assets, std::nullopt, parent);
    const S s = windowTexts(parent);
    if (const QString title = typedWeatherJoined({d.name, d.date}, QStringLiteral("·")); !title.isEmpty())
        shell->addPart(createWeatherTitle(title, assets, shell));
    QHBoxLayout *layout = nullptr;
    QWidget *row = typedWeatherRow(shell, layout);
    QVBoxLayout *rows = nullptr;
    QWidget *data = typedWeatherColumn(row, rows);
    rows->setSpacing(int(vexoSpace(parent).insetCard()));
    // Builds one line with the label on the left and the large value on the right, both resting on
    // the bottom edge so that the two sizes line up. The lambda captures locals by reference, so
    // it must not outlive this function.
    const auto addRow = [&](const QString &label, const QString &value) {
        QHBoxLayout *line = nullptr;
        QWidget *entry = typedWeatherRow(data, line);
        line->addWidget(createWeatherText(label, weatherTextStyle(14), entry, false), 0, Qt::AlignBottom);
        line->addStretch();
        line->addWidget(createWeatherText(value, weatherTextStyle(28, 600, 1.25), entry, false), 0, Qt::AlignBottom);
        rows->addWidget(entry);
    };
    if (!d.wind.isEmpty())
        addRow(s.chatWeatherWindDirection(), d.wind);
    // The level goes through weatherWindLevelNumber first and is then put into the translated
    // phrase, so the raw field is not shown here.
    if (!d.windLevel.isEmpty())
        addRow(s.chatWeatherWindLevel(), s.chatWeatherWindLevelValue(weatherWindLevelNumber(d.windLevel)));
    // The stretch takes up the spare height beside the dial and keeps the rows at the top.
    rows->addStretch();
    layout->addWidget(data, 1);
    layout->addWidget(new WeatherWindDial(d, assets, row));
    shell->addPart(row);
    if (!d.suggestion.isEmpty())
        shell->addPart(createWeatherSuggestion(s.chatWeatherDressingSuggestion(), d.suggestion, false, shell));
    return shell;
}

} // namespace

// Tries the concrete types in turn and returns at the first match. A record class that derived
// from another one listed here would have to be tested before its base, or the base's builder
// would take it. A new record type needs a branch of its own; until then it yields nullptr, so
// callers must check the result. The pointer form of dynamic_cast gives null on a mismatch instead
// of throwing.
QWidget *buildWeatherCard(const WeatherCardData &record, const WeatherAssetBases &assets, QWidget *parent)
{
    if (const auto *d = dynamic_cast<const WeatherOverviewData *>(&record))
        return typedWeatherOverview(*d, assets, parent);
    if (const auto *d = dynamic_cast<const WeatherDailyData *>(&record))
        return typedWeatherDaily(*d, assets, parent);
    if (const auto *d = dynamic_cast<const WeatherMultiDayData *>(&record))
        return typedWeatherMultiDay(*d, assets, parent);
    if (const auto *d = dynamic_cast<const WeatherAdviceData *>(&record))
        return typedWeatherAdvice(*d, assets, parent);
    if (const auto *d = dynamic_cast<const WeatherAirQualityData *>(&record))
        return typedWeatherAirQuality(*d, assets, parent);
    if (const auto *d = dynamic_cast<const WeatherRainData *>(&record))
        return typedWeatherRain(*d, assets, parent);
    if (const auto *d = dynamic_cast<const WeatherWindData *>(&record))
        return typedWeatherWind(*d, assets, parent);
    return nullptr;
}

} // namespace vexo
