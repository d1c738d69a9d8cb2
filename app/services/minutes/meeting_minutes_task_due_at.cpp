/*
 * Reads a date and a time from the start of free text, formats the date for a locale and writes a
 * newly picked date back. dateOf and timeOf do the parsing that the other functions build on, and
 * text they cannot read is passed over or shown as typed, not reported as an error. Nothing is
 * stored between calls.
 */
#include "services/minutes/meeting_minutes_task_due_at.h"

#include <QRegularExpression>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace vexo {

namespace {

const QRegularExpression &datePrefix()
{
    // Anchored at the start only, so "2024-05-03 at noon" still yields its date.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    return pattern;
}

const QRegularExpression &dateTimePrefix()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})"));
    return pattern;
}

// The date in the locale's "yMMMd" skeleton; the date is a calendar day, so it is formatted in
// UTC and no time zone can move it.
QString formatSkeletonDate(const QDate &date, const QString &localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return date.toString(Qt::ISODate);
    // The generator turns the skeleton into a pattern with the locale's own order and punctuation.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8("yMMMd"), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    // One check covers both calls above, as ICU functions do nothing when the status already holds
    // a failure.
    if (U_FAILURE(status))
        return date.toString(Qt::ISODate);
    // The format takes ownership of the zone. With the machine's zone instead, noon UTC would show
    // as the next day at UTC+13.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("UTC")));
    const UDate when = static_cast<UDate>(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    icu::UnicodeString out;
    format.format(when, out);
    std::string utf8;
    out.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

} // namespace

std::optional<QDate> MeetingMinutesTaskDueAt::dateOf(const QString &text)
{
    const QRegularExpressionMatch m = datePrefix().match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits only; month 13 is rejected here.
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// The date's digits need not form a real day: "2024-02-30T09:15" has the time 09:15 although
// dateOf gives none. An hour such as 25 gives no time.
std::optional<QTime> MeetingMinutesTaskDueAt::timeOf(const QString &text)
{
    const QRegularExpressionMatch m = dateTimePrefix().match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

QDate MeetingMinutesTaskDueAt::parseInitial(const QString &text, const QDate &today)
{
    return dateOf(text).value_or(today);
}

QString MeetingMinutesTaskDueAt::formatDetailDisplay(const QString &text, const QString &localeName)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (const std::optional<QDate> date = dateOf(trimmed))
        return formatSkeletonDate(*date, localeName);
    return trimmed;
}

QString MeetingMinutesTaskDueAt::withPickedDate(const QString &current, const QDate &picked)
{
    QString out = QStringLiteral("%1-%2-%3")
                      .arg(picked.year())
                      .arg(picked.month(), 2, 10, QLatin1Char('0'))
                      .arg(picked.day(), 2, 10, QLatin1Char('0'));
    // Only hours and minutes carry over: picking 10 May 2024 for "2024-05-03T09:30:00" gives
    // "2024-05-10T09:30". Other old text is dropped.
    if (const std::optional<QTime> time = timeOf(current))
        out += QLatin1Char('T') + time->toString(QStringLiteral("HH:mm"));
    return out;
}

} // namespace vexo
