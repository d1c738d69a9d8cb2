#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class ProviderContainer;
class VexoDesktopDialogPanel;
class VexoDialogRoute;
class VexoSegmentedControl;
class VexoSwitch;

// What the calendar settings tell the calendar page; each is called with forceNetwork false.
struct CalendarSettingsCallbacks
{
    // A connection, disconnection, sync or selection changed what the agenda may hold.
    std::function<void(bool forceNetwork)> onCalendarsChanged;
    // A display preference changed.
    std::function<void(bool forceNetwork)> onPreferencesChanged;
};

// The calendar settings: the calendar's display preferences (first day of the week, lunar dates),
// read from and saved through the display-preference holder of the session. The panel is built
// again whenever the preferences, the language or the window's texts change, so it always shows
// the holder's values in the window's language. A save the server refused is told as a toast.
class CalendarSettingsPage : public QWidget
{
    Q_OBJECT

public:
    CalendarSettingsPage(ProviderContainer &providers, CalendarSettingsCallbacks callbacks,
                         std::function<void()> close, QWidget *parent = nullptr);
    ~CalendarSettingsPage() override;

    [[nodiscard]] VexoDesktopDialogPanel *panel() const { return m_panel; }
    [[nodiscard]] VexoSegmentedControl *weekStartControl() const { return m_weekStart; }
    // None when the language shows no lunar dates.
    [[nodiscard]] VexoSwitch *lunarSwitch() const { return m_lunar; }

    // What the controls do: apply the value at once, save it, then tell the calendar page.
    QCoro::Task<void> chooseFirstDayOfWeek(qint64 value);
    QCoro::Task<void> chooseShowLunar(bool flag);

private:
    void rebuild();
    [[nodiscard]] QWidget *buildBody(QWidget *parent);
    void reportSaveFailure(const std::optional<QString> &error);

    ProviderContainer &m_providers;
    CalendarSettingsCallbacks m_callbacks;
    std::function<void()> m_close;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    VexoDesktopDialogPanel *m_panel = nullptr;
    VexoSegmentedControl *m_weekStart = nullptr;
    VexoSwitch *m_lunar = nullptr;
};

// Opens the calendar settings over the context's window; the barrier closes them. Returns the
// route (owned by the window).
VexoDialogRoute *showCalendarSettingsDialog(QWidget *context, ProviderContainer &providers,
                                            CalendarSettingsCallbacks callbacks);

} // namespace vexo
