/*
 * Keeps a cancel flag and a check-now flag that the holder can query; a nudge, or the application
 * becoming active, raises the second and emits wakeUp only during a wait.
 */
#include "services/calendar/desktop_google_calendar_auth_service.h"

namespace vexo {

DesktopGoogleCalendarAuthService::DesktopGoogleCalendarAuthService(CalendarSyncRepository &repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
}

void DesktopGoogleCalendarAuthService::cancel() { m_cancelled = true; }

void DesktopGoogleCalendarAuthService::nudge()
{
    m_checkNow = true;
    if (m_waiting)
        emit wakeUp();
}

void DesktopGoogleCalendarAuthService::onAppLifecycleChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        nudge();
}

} // namespace vexo
