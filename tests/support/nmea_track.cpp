/*
 * Builds RMC sentences from decimal degrees and writes three of them, 0.2 seconds apart in their
 * time fields, as a track file.
 */
#include "tests/support/nmea_track.h"

#include <QFile>

namespace vexo::test {

QByteArray nmeaRmc(const char *time, double latitude, double longitude)
{
    const auto nmea = [](double degrees, int width) {
        const int whole = int(degrees);
        // Whole degrees are followed directly by minutes, both zero-padded: 31.2304 gives 31 and
        // 0.2304 * 60 = 13.8240, so "3113.8240".
        return QStringLiteral("%1%2").arg(whole, width, 10, QLatin1Char('0')).arg((degrees - whole) * 60.0, 7, 'f', 4, QLatin1Char('0'));
    };
    const QByteArray body = QStringLiteral("GPRMC,%1,A,%2,N,%3,E,0.0,0.0,151226,,,A")
                                .arg(QLatin1String(time), nmea(latitude, 2), nmea(longitude, 3))
                                .toLatin1();
    // The checksum is the XOR of the characters between "$" and "*", so both are added afterwards.
    quint8 sum = 0;
    for (const char c : body)
        sum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

bool writeNmeaTrack(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(nmeaRmc("080000.00", kTrackFirstLatitude, kTrackFirstLongitude));
    file.write(nmeaRmc("080000.20", 31.23041, 121.47371));
    file.write(nmeaRmc("080000.40", kTrackLastLatitude, 116.391));
    return file.flush();
}

} // namespace vexo::test
