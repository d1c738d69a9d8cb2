#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexo::json {

// ISO-8601 date or date-time text (extended or basic form, "T" or one space between date and
// time, optional seconds and fraction, optional Z or numeric offset). Without a zone designator
// the wall-clock time is local; with one it is that instant, returned in local time.
[[nodiscard]] std::optional<QDateTime> parseIsoDateTime(const QString &text);

// Server time text: "year-month-day hours:minutes:seconds" (local unless zoned) or ISO-8601.
// The first space becomes "T" before the ISO reading.
[[nodiscard]] std::optional<QDateTime> parseServerTime(const QString &text);

// Like parseIsoDateTime, but the date's own year, month and day, never shifted by a zone.
[[nodiscard]] std::optional<QDate> parseIsoDateFields(const QString &text);

// Epoch milliseconds as a local date-time; none beyond the representable range
// (magnitude above 8,640,000,000,000,000 ms).
[[nodiscard]] std::optional<QDateTime> localTimeFromEpochMs(qint64 ms);

// The same instant in UTC: no zone lookup, so a page of times reads without asking the system for
// each one. Callers show it through toLocalTime().
[[nodiscard]] std::optional<QDateTime> utcTimeFromEpochMs(qint64 ms);

// Epoch milliseconds of a date-time, rounded down.
[[nodiscard]] qint64 epochMsFloor(const QDateTime &time);

// A number that may be epoch seconds or milliseconds: above 0 and below 10,000,000,000 it is
// seconds. Rounded to the nearest millisecond, halves away from zero. None when not finite.
[[nodiscard]] std::optional<qint64> epochMsFromSecondsBelowTenBillion(double value);

// A whole number that may be epoch seconds or milliseconds: from 1,000,000,000,000 on it is
// milliseconds, below that seconds.
[[nodiscard]] qint64 epochMsFromSecondsBelowOneTrillion(qint64 value);

} // namespace vexo::json
