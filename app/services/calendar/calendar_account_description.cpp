/*
 * Builds the one line of text shown under a calendar account, trying the candidates in a fixed
 * order and returning at the first that applies. The status caption is worked out first, since it
 * can either follow the e-mail or stand alone.
 */
#include "services/calendar/calendar_account_description.h"

#include "generated/l10n.h"

namespace vexo {

QString calendarAccountStatusCaption(const S &texts, CalendarProviderAuthStatus status)
{
    switch (status) {
    case CalendarProviderAuthStatus::expired:
        return texts.calendarStatusExpired();
    case CalendarProviderAuthStatus::failed:
        return texts.calendarStatusFailed();
    case CalendarProviderAuthStatus::syncFailed:
        return texts.calendarStatusSyncFailed();
    case CalendarProviderAuthStatus::idle:
    case CalendarProviderAuthStatus::authorizing:
    case CalendarProviderAuthStatus::authorized:
        break;
    }
    return {};
}

QString calendarAccountDescription(const S &texts, const CalendarAccountDescriptionInput &input)
{
    const QString caption = calendarAccountStatusCaption(texts, input.status);
    // A failed sync still counts as linked, so without an e-mail but with 3 calendars selected the
    // summary is shown rather than the caption.
    const bool linked =
        input.status == CalendarProviderAuthStatus::authorized || input.status == CalendarProviderAuthStatus::syncFailed;
    // A missing e-mail and one made of spaces both end up empty and fall through to the next rule.
    const QString email = input.email.value_or(QString()).trimmed();
    if (!email.isEmpty())
        return caption.isEmpty() ? email : email + QStringLiteral(" · ") + caption;
    if (linked && input.selectedCount > 0)
        return texts.calendarSyncedCalendarSummary(qint64(input.selectedCount));
    if (!caption.isEmpty())
        return caption;
    return linked ? input.connectedText : input.idleText;
}

} // namespace vexo
