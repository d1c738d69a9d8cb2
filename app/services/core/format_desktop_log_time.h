#pragma once

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QTimeZone>

namespace vexo {

// Local ISO-8601 stamps with the UTC offset, for log lines and log file names.
// Pure functions; safe from any thread.
struct FormatDesktopLogTime
{
    // 2026-12-14T09:05:07+08:00: the time in the system's zone, whole seconds.
    [[nodiscard]] static QString formatLocalIso8601(const QDateTime &time);
    // The same form in a given zone (tests and callers that know the zone).
    [[nodiscard]] static QString formatIso8601InZone(const QDateTime &time, const QTimeZone &zone);

    // The current time's stamp, and its file-name form with ":" replaced by "-".
    [[nodiscard]] static QString linePrefix();
    [[nodiscard]] static QString fileNameStamp();
    [[nodiscard]] static QString fileNameStampOf(const QString &lineStamp);

    // Puts "<stamp> " in front of a non-empty line that does not already begin with a stamp.
    [[nodiscard]] static QString stampLogLine(const QString &line);
    [[nodiscard]] static QString stampLogLine(const QString &line, const QString &stamp);
    [[nodiscard]] static bool beginsWithStamp(const QString &line);

    // "^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2}(?:\s|$)"
    [[nodiscard]] static const QRegularExpression &lineStampPattern();
};

} // namespace vexo
