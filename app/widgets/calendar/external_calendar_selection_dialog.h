#pragma once

#include "models/calendar_sync_models.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoCheckbox;
class VexoDesktopDialogPanel;
class VexoDialogRoute;

enum class ExternalCalendarSelectionAction { cancelled, saved, disconnect };

struct ExternalCalendarSelectionResult
{
    ExternalCalendarSelectionAction action = ExternalCalendarSelectionAction::cancelled;
    QStringList calendarIds; // saved only
};

// Which calendars of a connected account are synced: a checklist, save with the number chosen,
// cancel, and for an account already connected a button that ends the connection. It only asks;
// the caller saves. Outlook needs at least one calendar; a connected account only saves a change.
class ExternalCalendarSelectionDialog : public QWidget
{
    Q_OBJECT

public:
    ExternalCalendarSelectionDialog(CalendarSyncProvider provider, QList<ExternalCalendarInfo> calendars,
                                    bool alreadyConnected, std::function<void(ExternalCalendarSelectionResult)> close,
                                    QWidget *parent = nullptr);

    [[nodiscard]] VexoDesktopDialogPanel *panel() const { return m_panel; }
    [[nodiscard]] const QList<ExternalCalendarInfo> &calendars() const { return m_calendars; }
    [[nodiscard]] bool canSave() const;
    void toggle(const QString &calendarId);
    void save();

private:
    void rebuild();

    CalendarSyncProvider m_provider;
    QList<ExternalCalendarInfo> m_calendars;
    QStringList m_initial;
    bool m_alreadyConnected;
    std::function<void(ExternalCalendarSelectionResult)> m_close;
    VexoDesktopDialogPanel *m_panel = nullptr;
};

// The word of a provider in keys and on the wire: "outlook", "google", "icloud" for the system.
[[nodiscard]] QString calendarSyncProviderKeyWord(CalendarSyncProvider provider);

// Opens the dialog over the context's window; a click outside counts as cancelled.
VexoDialogRoute *showExternalCalendarSelectionDialog(QWidget *context, CalendarSyncProvider provider,
                                                     QList<ExternalCalendarInfo> calendars, bool alreadyConnected,
                                                     std::function<void(ExternalCalendarSelectionResult)> onResult);

enum class GoogleCalendarConnectedAction { dismissed, syncNow, disconnect };

// The connected Google account: its address (or that it is authorised), end the connection or
// sync now. The close button and a click outside answer dismissed.
VexoDialogRoute *showGoogleCalendarConnectedDialog(QWidget *context, const std::optional<QString> &email,
                                                   std::function<void(GoogleCalendarConnectedAction)> onResult);

} // namespace vexo
