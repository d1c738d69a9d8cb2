/*
 * Loads the formatter data for a fixed list of locales and records when that is done. Callers that
 * overlap may both run the loop, but the formatter's cache builds each generator once, so the
 * second pass only looks entries up.
 */
#include "utils/calendar_date_formatting_init.h"

#include "utils/calendar_date_format.h"

#include <atomic>

namespace vexo {

namespace {

// Set once all locales are loaded, never cleared.
std::atomic_bool g_calendarFormatsReady{false};

} // namespace

const QStringList &CalendarDateFormattingInit::intlLocaleTags()
{
    static const QStringList tags = [] {
        QStringList list = {
            QStringLiteral("en-US"), QStringLiteral("ja-JP"), QStringLiteral("ko-KR"), QStringLiteral("zh-CN"),
            QStringLiteral("zh-HK"), QStringLiteral("th-TH"), QStringLiteral("vi-VN"), QStringLiteral("fil-PH"),
            QStringLiteral("id-ID"), QStringLiteral("es-MX"), QStringLiteral("ar-AE"),
        };
        for (QString &tag : list)
            tag.replace(QLatin1Char('-'), QLatin1Char('_'));
        return list;
    }();
    return tags;
}

void CalendarDateFormattingInit::ensureInitialized()
{
    if (g_calendarFormatsReady.load())
        return;
    for (const QString &tag : intlLocaleTags())
        preloadCalendarLocale(tag);
    // Set after the loop, so isInitialized() stays false while locales are still loading.
    g_calendarFormatsReady.store(true);
}

bool CalendarDateFormattingInit::isInitialized() { return g_calendarFormatsReady.load(); }

} // namespace vexo
