/*
 * Reads date-time text and epoch numbers, and gives none for input that doesn't fit. The text
 * readers share splitIso, which checks the shape and the calendar fields and leaves the zone
 * unapplied; parseIsoDateTime then applies it, while parseIsoDateFields ignores it. The epoch
 * functions work on numbers alone: two build a date-time within a fixed range, and two guess from
 * a value's size whether it is seconds or milliseconds.
 */
#include "common/json_date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace vexo::json {
namespace {

// 100,000,000 days of 86,400,000 ms, on either side of the epoch.
constexpr qint64 maxEpochMs = 8'640'000'000'000'000LL;

// The wall-clock fields as written. An offset of 0 means UTC only when zoned is true; otherwise
// the text named no zone.
struct IsoParts
{
    QDate date;
    QTime time;
    bool zoned = false;
    int offsetSeconds = 0;
};

std::optional<IsoParts> splitIso(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 7 the time and its fraction, 8 the whole zone, 9 to 11 the
    // offset's sign, hours and minutes. A zone is accepted only after a time.
    static const QRegularExpression pattern(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    IsoParts parts;
    parts.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!parts.date.isValid())
        return std::nullopt;
    int msec = 0;
    if (!m.captured(7).isEmpty())
        msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    parts.time = QTime(hour, minute, second, msec);
    // The pattern checks only digit counts; this turns away hour 24 or second 60.
    if (!parts.time.isValid())
        return std::nullopt;
    if (!m.captured(8).isEmpty()) {
        parts.zoned = true;
        if (!m.captured(9).isEmpty()) {
            const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
            parts.offsetSeconds = sign * (m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60);
        }
    }
    return parts;
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    const auto parts = splitIso(text);
    if (!parts)
        return std::nullopt;
    if (!parts->zoned)
        return QDateTime(parts->date, parts->time, Qt::LocalTime);
    QDateTime utc(parts->date, parts->time, QTimeZone::utc());
    // An offset is how far local time is ahead of UTC, so it is subtracted: 12:00+05:30 has 19,800
    // seconds and gives 06:30 UTC.
    return utc.addSecs(-parts->offsetSeconds).toLocalTime();
}

std::optional<QDateTime> parseServerTime(const QString &text)
{
    QString iso = text;
    const qsizetype space = iso.indexOf(QLatin1Char(' '));
    // Only the first space changes; one before the zone stays, and the pattern allows it.
    if (space >= 0)
        iso[space] = QLatin1Char('T');
    return parseIsoDateTime(iso);
}

std::optional<QDate> parseIsoDateFields(const QString &text)
{
    const auto parts = splitIso(text);
    if (!parts)
        return std::nullopt;
    return parts->date;
}

std::optional<QDateTime> localTimeFromEpochMs(qint64 ms)
{
    if (ms > maxEpochMs || ms < -maxEpochMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

std::optional<QDateTime> utcTimeFromEpochMs(qint64 ms)
{
    if (ms > maxEpochMs || ms < -maxEpochMs)
        return std::nullopt;
    // Qt's UTC spec keeps the instant inline; a QTimeZone costs an allocation and a zone lookup per time.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

qint64 epochMsFloor(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

std::optional<qint64> epochMsFromSecondsBelowTenBillion(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // 1,700,000,000.5 becomes 1,700,000,000,500. Zero and negative values are left as
    // milliseconds. Scaling comes before rounding so that fractions of a second survive.
    if (value > 0 && value < 10'000'000'000.0)
        value *= 1000.0;
    const double rounded = std::round(value);
    // Keeps the value within qint64, since converting a larger double would be undefined.
    if (std::fabs(rounded) > 9.2e18)
        return std::nullopt;
    return qint64(rounded);
}

qint64 epochMsFromSecondsBelowOneTrillion(qint64 value)
{
    if (value >= 1'000'000'000'000LL)
        return value;
    // Seconds far before the epoch saturate instead of overflowing.
    qint64 ms = 0;
    // Values that reach this line are below 1,000,000,000,000, so only negative ones can overflow,
    // and the lowest qint64 is the right end to saturate at.
    return __builtin_mul_overflow(value, qint64(1000), &ms) ? std::numeric_limits<qint64>::min() : ms;
}

} // namespace vexo::json
