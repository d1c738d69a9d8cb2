#pragma once

#include "generated/l10n.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace vexo {

// Whole calendar days from date to now in zone (negative when date lies on a later day).
[[nodiscard]] int recordingListElapsedDays(const QDateTime &date, const QDateTime &now, const QTimeZone &zone);
// The Monday that starts the natural week of a calendar day.
[[nodiscard]] QDate recordingListWeekStart(const QDate &day);
// "mm:ss" below 100 minutes, else "hh:mm:ss"; zero or negative gives "00:00".
[[nodiscard]] QString formatRecordingListDurationMs(qint64 milliseconds);

// The relative date-time texts of the recordings list in one locale and time zone. ICU formatters are
// costly to build, so one instance keeps them and the page reuses it for every row. Thai dates use the
// Gregorian calendar and Arabic ones Latin digits, as the rest of the app does. UI thread.
class RecordingListDateFormatter
{
public:
    RecordingListDateFormatter(const QString &localeName, const QTimeZone &zone);
    ~RecordingListDateFormatter();
    RecordingListDateFormatter(const RecordingListDateFormatter &) = delete;
    RecordingListDateFormatter &operator=(const RecordingListDateFormatter &) = delete;

    [[nodiscard]] const QString &localeName() const { return m_localeName; }
    [[nodiscard]] const QTimeZone &zone() const { return m_zone; }

    // The row's date-time: empty without a date; today, yesterday, the day before, this or last
    // week's weekday, else the date, each followed by the 24-hour time.
    [[nodiscard]] QString format(const S &texts, const std::optional<QDateTime> &date, const QDateTime &now) const;
    // The locale's full weekday name of the instant in the zone.
    [[nodiscard]] QString weekdayName(const QDateTime &date) const;
    // The locale's numeric date of a skeleton ("yMd", "Md").
    [[nodiscard]] QString skeletonDate(const QDateTime &date, const QString &skeleton) const;
    // The instant in the zone, written with a fixed ICU pattern ("HH:mm:ss", "MMM d, HH:mm") in
    // the locale's words and digits.
    [[nodiscard]] QString patternDate(const QDateTime &date, const QString &pattern) const;

private:
    struct Icu;
    QString m_localeName;
    QTimeZone m_zone;
    std::unique_ptr<Icu> m_icu;
};

// One-shot form of RecordingListDateFormatter::format.
[[nodiscard]] QString formatRecordingListDateTime(const S &texts, const std::optional<QDateTime> &date,
                                                  const QString &localeName, const QDateTime &now,
                                                  const QTimeZone &zone);

} // namespace vexo
