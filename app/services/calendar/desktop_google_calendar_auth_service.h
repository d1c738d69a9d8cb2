#pragma once

#include <QObject>

namespace vexo {

class CalendarSyncRepository;

// Google's side of the calendar sign-in, shaped like the Outlook one so the sync holder treats both
// alike. This build offers no Google calendar: nothing here starts a sign-in, and the holder answers
// a Google connect itself. What is left is what the holder may ask of any sign-in: to stop, and to
// check at once. UI thread.
class DesktopGoogleCalendarAuthService : public QObject
{
    Q_OBJECT

public:
    explicit DesktopGoogleCalendarAuthService(CalendarSyncRepository &repository, QObject *parent = nullptr);

    // Stays cancelled: there is no sign-in here that would clear it again.
    void cancel();
    // A wait in progress ends at once; without one the next check would run without waiting.
    void nudge();
    void onAppLifecycleChanged(Qt::ApplicationState state);

    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    [[nodiscard]] bool checksNow() const { return m_checkNow; }
    [[nodiscard]] bool isWaiting() const { return m_waiting; }

signals:
    void wakeUp();

private:
    CalendarSyncRepository &m_repository;
    bool m_cancelled = false;
    bool m_checkNow = false;
    bool m_waiting = false; // never set: no poll runs for Google in this build
};

} // namespace vexo
