#pragma once

#include <QByteArray>
#include <QString>

namespace vexo::test {

// One RMC sentence with its checksum; latitude and longitude in degrees (north and east).
[[nodiscard]] QByteArray nmeaRmc(const char *time, double latitude, double longitude);

// Writes a replayable NMEA log to path: Shanghai, then a few metres further, then Beijing.
[[nodiscard]] bool writeNmeaTrack(const QString &path);

inline constexpr double kTrackFirstLatitude = 31.2304;
inline constexpr double kTrackFirstLongitude = 121.4737;
inline constexpr double kTrackLastLatitude = 39.907;

} // namespace vexo::test
