#pragma once

#include "common/wire_tree.h"
#include "models/weather_card_data.h"
#include "services/chat/render/weather_card_rules.h"

class QWidget;

namespace vexo {

// The typed weather card of a record, in the weather look; nullptr for an unknown record.
[[nodiscard]] QWidget *buildWeatherCard(const WeatherCardData &record, const WeatherAssetBases &assets,
                                        QWidget *parent);

// The plainer cards for weather data too incomplete for its record, in the ordinary chat look.
[[nodiscard]] QWidget *createWeatherDailyFallbackCard(const json::WireValue &data, QWidget *parent);
[[nodiscard]] QWidget *createWeatherMultiDayFallbackCard(const json::WireValue &data, QWidget *parent);
[[nodiscard]] QWidget *createWeatherAdviceFallbackCard(const json::WireValue &data, QWidget *parent);

} // namespace vexo
