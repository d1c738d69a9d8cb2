/*
 * Formats recording dates and durations, with ICU supplying the names and field order for a
 * locale. An instant is first shifted to its wall-clock time in the zone, then printed by
 * formatters fixed to GMT. The constructor prepares the locale, pattern generator and weekday
 * format; date formats are built on first use and cached under their skeleton or pattern. format()
 * picks the wording by calendar distance and joins it to the time. Where an ICU format cannot be
 * built, Qt's own formatting takes over.
 */
#include "services/meeting/recording_list_time.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QLocale>

#include <map>

namespace vexo {

namespace {

// An ICU buffer need not end in a zero, so the length is passed along. Both sides hold UTF-16, so
// the cast changes nothing and the constructor copies the text.
QString recordingFromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString recordingToIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// Two is the least width, not the greatest: 5 gives "05" and 123 gives "123".
QString recordingTwoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The Gregorian calendar everywhere (Thai data defaults to the Buddhist era) and Latin digits for
// Arabic, so dates read like the rest of the app's numbers.
icu::Locale icuLocaleFor(const QString &localeName)
{
    QString name = localeName;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    icu::Locale locale(name.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    if (name.toLower().startsWith(QLatin1String("ar"))) {
        // ICU calls return at once when status already holds a failure, so it is cleared to let
        // the digits be set even if the calendar was not.
        status = U_ZERO_ERROR;
        locale.setKeywordValue("numbers", "latn", status);
    }
    return locale;
}

// The wall-clock time of the instant in the zone, written as a UTC instant: the ICU formatters run
// in GMT, so any zone Qt knows (offset-only zones included) formats correctly.
UDate wallClockAsUtc(const QDateTime &instant, const QTimeZone &zone)
{
    // For example 23:30 UTC in a UTC+7 zone becomes 06:30 on the next day, and that is written as
    // 06:30 UTC for the GMT formatter to print unchanged.
    const QDateTime local = instant.toTimeZone(zone);
    return UDate(QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch());
}

// Expects a lower-cased locale name and matches its prefix; the wording goes before or after the
// weekday as the language wants. A language not listed gets the bare weekday, so this week and
// last week read alike there.
QString weekdayPhrase(const QString &lowerLocale, const QString &name, bool thisWeek)
{
    if (lowerLocale.startsWith(QLatin1String("zh"))) {
        // The name's own word for week goes, as the prefix brings one: 星期三 becomes 三 and then 本周三.
        QString bare = name;
        if (bare.startsWith(QStringLiteral("星期")))
            bare.remove(0, 2);
        else if (bare.startsWith(QStringLiteral("周")))
            bare.remove(0, 1);
        return (thisWeek ? QStringLiteral("本周") : QStringLiteral("上周")) + bare;
    }
    if (lowerLocale.startsWith(QLatin1String("ja")))
        return (thisWeek ? QStringLiteral("今週の") : QStringLiteral("先週の")) + name;
    if (lowerLocale.startsWith(QLatin1String("ko")))
        return (thisWeek ? QStringLiteral("이번 주 ") : QStringLiteral("지난주 ")) + name;
    if (lowerLocale.startsWith(QLatin1String("th")))
        return name + (thisWeek ? QStringLiteral("นี้") : QStringLiteral("ที่แล้ว"));
    if (lowerLocale.startsWith(QLatin1String("vi")))
        return name + (thisWeek ? QStringLiteral(" tuần này") : QStringLiteral(" tuần trước"));
    if (lowerLocale.startsWith(QLatin1String("fil")))
        return (thisWeek ? QStringLiteral("Ngayong ") : QStringLiteral("Noong nakaraang ")) + name;
    if (lowerLocale.startsWith(QLatin1String("id")))
        return name + (thisWeek ? QStringLiteral(" ini") : QStringLiteral(" lalu"));
    if (lowerLocale.startsWith(QLatin1String("es")))
        return thisWeek ? QStringLiteral("Este ") + name.toLower() : QStringLiteral("El ") + name.toLower() + QStringLiteral(" pasado");
    if (lowerLocale.startsWith(QLatin1String("en")))
        return (thisWeek ? QStringLiteral("This ") : QStringLiteral("Last ")) + name;
    return name;
}

} // namespace

int recordingListElapsedDays(const QDateTime &date, const QDateTime &now, const QTimeZone &zone)
{
    // Calendar dates rather than 24-hour spans, so a day with a daylight-saving shift still counts once.
    return int(date.toTimeZone(zone).date().daysTo(now.toTimeZone(zone).date()));
}

// Qt counts Monday as 1 and Sunday as 7, so a Monday goes back 0 days and a Sunday 6.
QDate recordingListWeekStart(const QDate &day)
{
    return day.addDays(-(day.dayOfWeek() - 1));
}

QString formatRecordingListDurationMs(qint64 milliseconds)
{
    const qint64 seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    const qint64 minutes = seconds / 60;
    // 5,999,000 ms is 99 minutes and 59 seconds and gives "99:59"; 6,000,000 ms is 100 minutes and
    // gives "01:40:00".
    if (minutes < 100)
        return recordingTwoDigits(minutes) + QLatin1Char(':') + recordingTwoDigits(seconds % 60);
    return recordingTwoDigits(seconds / 3600) + QLatin1Char(':') + recordingTwoDigits((seconds / 60) % 60) + QLatin1Char(':')
           + recordingTwoDigits(seconds % 60);
}

// Keeps the ICU types out of the header. skeletons is mutable because the const formatting methods
// fill it on first use, so one instance must not be used from two threads at once; a null entry
// records a format that could not be built.
struct RecordingListDateFormatter::Icu
{
    icu::Locale locale;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    std::unique_ptr<icu::SimpleDateFormat> weekday;
    mutable std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> skeletons;

    // Reads locale, so that must be set first. Gives null on failure, and the callers then fall
    // back to Qt.
    std::unique_ptr<icu::SimpleDateFormat> makeFormat(const icu::UnicodeString &pattern) const
    {
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status))
            return nullptr;
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT")));
        return format;
    }
};

RecordingListDateFormatter::RecordingListDateFormatter(const QString &localeName, const QTimeZone &zone)
    : m_localeName(localeName), m_zone(zone.isValid() ? zone : QTimeZone::systemTimeZone()), m_icu(std::make_unique<Icu>())
{
    m_icu->locale = icuLocaleFor(localeName);
    UErrorCode status = U_ZERO_ERROR;
    m_icu->generator.reset(icu::DateTimePatternGenerator::createInstance(m_icu->locale, status));
    if (U_FAILURE(status))
        m_icu->generator.reset();
    m_icu->weekday = m_icu->makeFormat(icu::UnicodeString(u"EEEE"));
}

// Defined here, where Icu is complete; unique_ptr could not delete the incomplete type seen in the
// header.
RecordingListDateFormatter::~RecordingListDateFormatter() = default;

QString RecordingListDateFormatter::weekdayName(const QDateTime &date) const
{
    if (!m_icu->weekday)
        return QLocale(m_localeName).dayName(date.toTimeZone(m_zone).date().dayOfWeek());
    icu::UnicodeString out;
    m_icu->weekday->format(wallClockAsUtc(date, m_zone), out);
    return recordingFromIcu(out);
}

QString RecordingListDateFormatter::skeletonDate(const QDateTime &date, const QString &skeleton) const
{
    auto it = m_icu->skeletons.find(skeleton);
    if (it == m_icu->skeletons.end()) {
        std::unique_ptr<icu::SimpleDateFormat> format;
        if (m_icu->generator) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString pattern = m_icu->generator->getBestPattern(recordingToIcu(skeleton), status);
            if (U_SUCCESS(status))
                format = m_icu->makeFormat(pattern);
        }
        // A failed build is stored as null too, so it is not tried again for later rows.
        it = m_icu->skeletons.emplace(skeleton, std::move(format)).first;
    }
    if (!it->second)
        return date.toTimeZone(m_zone).date().toString(Qt::ISODate);
    icu::UnicodeString out;
    it->second->format(wallClockAsUtc(date, m_zone), out);
    return recordingFromIcu(out);
}

QString RecordingListDateFormatter::patternDate(const QDateTime &date, const QString &pattern) const
{
    // One cache with the skeletons: a pattern key cannot be mistaken for a skeleton.
    const QString key = QStringLiteral("pattern:") + pattern;
    auto it = m_icu->skeletons.find(key);
    if (it == m_icu->skeletons.end())
        it = m_icu->skeletons.emplace(key, m_icu->makeFormat(recordingToIcu(pattern))).first;
    if (!it->second)
        return date.toTimeZone(m_zone).toString(pattern);
    icu::UnicodeString out;
    it->second->format(wallClockAsUtc(date, m_zone), out);
    return recordingFromIcu(out);
}

QString RecordingListDateFormatter::format(const S &texts, const std::optional<QDateTime> &date,
                                           const QDateTime &now) const
{
    if (!date || !date->isValid())
        return {};
    const QDateTime local = date->toTimeZone(m_zone);
    const QDateTime localNow = now.toTimeZone(m_zone);
    const QString time = recordingTwoDigits(local.time().hour()) + QLatin1Char(':') + recordingTwoDigits(local.time().minute());
    const qint64 elapsed = local.date().daysTo(localNow.date());
    // A date on a later day shows the time alone; a later time on the same day still reads as
    // today.
    if (elapsed < 0)
        return time;
    const QString blank = QStringLiteral(" ");
    if (elapsed == 0)
        return texts.meetingGroupToday() + blank + time;
    if (elapsed == 1)
        return texts.meetingGroupYesterday() + blank + time;
    if (elapsed == 2)
        return texts.meetingListDayBeforeYesterday() + blank + time;
    const QString lowerLocale = m_localeName.toLower();
    const QDate week = recordingListWeekStart(local.date());
    const QDate nowWeek = recordingListWeekStart(localNow.date());
    // The nearer days are settled above, so weekdays start at 3 days back and reach at most 13,
    // from a Sunday to the Monday of the week before. Testing the week before the year lets a late
    // December day read as a weekday in early January.
    if (week == nowWeek || week == nowWeek.addDays(-7))
        return weekdayPhrase(lowerLocale, weekdayName(*date), week == nowWeek) + blank + time;
    const bool otherYear = local.date().year() != localNow.date().year();
    QString day;
    if (lowerLocale.startsWith(QLatin1String("zh"))) {
        const QDate d = local.date();
        day = otherYear ? QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day())
                        : QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
    } else {
        day = skeletonDate(*date, otherYear ? QStringLiteral("yMd") : QStringLiteral("Md"));
    }
    return day + blank + time;
}

// Builds the ICU formatters for this one call, so a list with many rows should hold an instance
// instead.
QString formatRecordingListDateTime(const S &texts, const std::optional<QDateTime> &date, const QString &localeName,
                                    const QDateTime &now, const QTimeZone &zone)
{
    return RecordingListDateFormatter(localeName, zone).format(texts, date, now);
}

} // namespace vexo
