/*
 * Turns dates into localized text through ICU. Each public call normalizes the locale tag, writes
 * the date as a UTC instant and asks one process-wide cache for the text. A skeleton is first
 * resolved to the locale's best pattern; from there it takes the same path as a literal pattern,
 * through a formatter kept per tag and pattern. The instants and the formatters must both stay in
 * GMT, or the printed hour would shift.
 */
#include "utils/calendar_date_format.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>
#include <utility>

namespace vexo {

namespace {

QString calendarFromIcu(const icu::UnicodeString &text)
{
    // QChar and ICU's character type both hold one UTF-16 unit, so the buffer can be
    // reinterpreted. The explicit length matters because getBuffer() does not promise a
    // terminating null.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString calendarToIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// Thai data defaults to the Buddhist era and Arabic to Arabic-Indic digits; the calendar shows
// Gregorian years and the same digits as its grid everywhere.
icu::Locale calendarIcuLocale(const QString &tag)
{
    QString name = tag;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    icu::Locale locale(name.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    // ICU calls do nothing when handed a status that already holds a failure. Resetting it lets
    // the digits be set even if the calendar keyword was refused.
    status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    return locale;
}

// Gives both spellings of a tag one cache key: "en-US" and "en_US" share the same generator,
// patterns and formatters.
QString calendarNormalizedTag(const QString &tag)
{
    QString name = tag;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

// ICU's formatters are expensive to build and not safe to share between threads while they
// format, so each use takes the lock.
class CalendarFormatterCache
{
public:
    QString skeleton(const QString &tag, UDate when, const QString &skeleton)
    {
        // The public methods take the lock and the ones ending in Locked expect it held. QMutex is
        // not recursive by default, so a Locked method that locked again would deadlock.
        QMutexLocker lock(&m_mutex);
        return formatLocked(tag, when, bestPatternLocked(tag, skeleton));
    }

    QString pattern(const QString &tag, UDate when, const QString &pattern)
    {
        QMutexLocker lock(&m_mutex);
        return formatLocked(tag, when, pattern);
    }

    void preload(const QString &tag)
    {
        QMutexLocker lock(&m_mutex);
        // Only the generator is built here; patterns and formatters are still made on first use.
        generatorLocked(tag);
    }

private:
    icu::DateTimePatternGenerator *generatorLocked(const QString &tag)
    {
        auto found = m_generators.find(tag);
        if (found != m_generators.end())
            return found->second.get();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(calendarIcuLocale(tag), status));
        if (U_FAILURE(status))
            generator.reset();
        // A failed generator is stored as null, so later calls find the entry and do not try to
        // build it again.
        return m_generators.emplace(tag, std::move(generator)).first->second.get();
    }

    QString bestPatternLocked(const QString &tag, const QString &skeleton)
    {
        const auto key = std::make_pair(tag, skeleton);
        auto found = m_patterns.find(key);
        if (found != m_patterns.end())
            return found->second;
        // The skeleton itself stands in as the pattern when there is no generator or it fails, and
        // that result is cached as well.
        QString pattern = skeleton;
        if (icu::DateTimePatternGenerator *generator = generatorLocked(tag)) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString best = generator->getBestPattern(calendarToIcu(skeleton), status);
            if (U_SUCCESS(status))
                pattern = calendarFromIcu(best);
        }
        m_patterns.emplace(key, pattern);
        return pattern;
    }

    QString formatLocked(const QString &tag, UDate when, const QString &pattern)
    {
        const auto key = std::make_pair(tag, pattern);
        auto found = m_formats.find(key);
        if (found == m_formats.end()) {
            UErrorCode status = U_ZERO_ERROR;
            auto format = std::make_unique<icu::SimpleDateFormat>(calendarToIcu(pattern), calendarIcuLocale(tag), status);
            // A failure gives empty text and is not cached, so the next call with this pattern
            // tries again.
            if (U_FAILURE(status))
                return {};
            // The formatter takes ownership of the zone, so it must not be deleted here.
            format->adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
            found = m_formats.emplace(key, std::move(format)).first;
        }
        icu::UnicodeString text;
        found->second->format(when, text);
        return calendarFromIcu(text);
    }

    QMutex m_mutex;
    std::map<QString, std::unique_ptr<icu::DateTimePatternGenerator>> m_generators;
    std::map<std::pair<QString, QString>, QString> m_patterns;
    std::map<std::pair<QString, QString>, std::unique_ptr<icu::SimpleDateFormat>> m_formats;
};

CalendarFormatterCache &formatterCache()
{
    static CalendarFormatterCache cache;
    return cache;
}

// The wall clock written as a UTC instant: the formatters run in GMT.
UDate calendarWallClock(const QDateTime &dateTime)
{
    // A local 09:30 becomes 09:30 UTC and prints as 09:30 whatever the machine's offset.
    // Date-times in another time spec are first converted to local time.
    const QDateTime local = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
    return UDate(QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch());
}

UDate calendarWallClock(const QDate &date)
{
    return UDate(QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
}

} // namespace

QString formatCalendarSkeleton(const QString &localeTag, const QDateTime &dateTime, const QString &skeleton)
{
    return formatterCache().skeleton(calendarNormalizedTag(localeTag), calendarWallClock(dateTime), skeleton);
}

QString formatCalendarSkeleton(const QString &localeTag, const QDate &date, const QString &skeleton)
{
    return formatterCache().skeleton(calendarNormalizedTag(localeTag), calendarWallClock(date), skeleton);
}

QString formatCalendarPattern(const QString &localeTag, const QDateTime &dateTime, const QString &pattern)
{
    return formatterCache().pattern(calendarNormalizedTag(localeTag), calendarWallClock(dateTime), pattern);
}

void preloadCalendarLocale(const QString &localeTag) { formatterCache().preload(calendarNormalizedTag(localeTag)); }

} // namespace vexo
