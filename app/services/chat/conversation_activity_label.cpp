#include "services/chat/conversation_activity_label.h"

#include "generated/l10n.h"

namespace vexo {

QString conversationActivityLabel(const S &texts, const QDateTime &activity, const QDateTime &now,
                                  const QTimeZone &zone)
{
    // A time a little ahead of this machine's clock counts as just now.
    const qint64 seconds = activity.secsTo(now);
    if (seconds < 60)
        return texts.shellJustNow();
    if (seconds < 3600)
        return texts.shellMinutesAgo(seconds / 60);
    const QDate day = activity.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return texts.shellToday();
    if (day == today.addDays(-1))
        return texts.shellYesterday();
    return texts.shellMonthDay(day.month(), day.day());
}

} // namespace vexo
