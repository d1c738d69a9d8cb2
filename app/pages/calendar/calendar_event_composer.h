#pragma once

#include "models/calendar_composer_form.h"
#include "services/calendar/calendar_entry_actions.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class VexoButton;
class VexoDialogRoute;
class VexoSwitch;
class VexoText;
class VexoTextField;

struct CalendarEventComposerInputs
{
    std::shared_ptr<CalendarService> service;
    // Present: the composer edits this schedule; else it creates one on initialDate.
    std::optional<CalendarSchedule> editingSchedule;
    QDate initialDate;
    // A new schedule at this moment (a double-clicked slot) instead of the next half hour.
    std::optional<QDateTime> initialStart;
    std::function<QDateTime()> now; // the system clock when none
    int firstWeekday = 1;
    DesktopSystemCalendarBridge *bridge = nullptr; // none: the platform's
};

// A successful save: the action's result and the start the saved schedule has.
struct CalendarComposerSaved
{
    CalendarActionResult result;
    QDateTime start;
};

// The quick create-and-edit dialog of the calendar. Completes with a successful save, none when
// the user cancels, closes it or clicks beside it (never while it saves). The route is named
// "calendar-event-composer-dialog".
QCoro::Task<std::optional<CalendarComposerSaved>> showCalendarEventComposerDialog(QWidget *context,
                                                                                  CalendarEventComposerInputs inputs);

// The composer's body: title, all-day switch, start and end, repeat, reminder, attendees, place
// and notes, over a form that keeps what the user did not touch.
class CalendarEventComposer : public QWidget
{
    Q_OBJECT

public:
    CalendarEventComposer(CalendarEventComposerInputs inputs, VexoDialogRoute *route, QWidget *parent = nullptr);
    ~CalendarEventComposer() override;

    [[nodiscard]] const CalendarComposerForm &form() const { return m_form; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] VexoButton *saveButton() const { return m_save; }
    [[nodiscard]] VexoButton *cancelButton() const { return m_cancel; }

    // The panel's Save, Cancel and close buttons, which the composer drives.
    void attachPanelButtons(VexoButton *save, VexoButton *cancel, QWidget *close);

    // Receives a successful save before the dialog closes.
    void setOnSaved(std::function<void(const CalendarComposerSaved &)> onSaved) { m_onSaved = std::move(onSaved); }

    QCoro::Task<void> submit();
    void cancel();

    // The system zone's name and offset at that moment, as the time section's caption shows it.
    [[nodiscard]] static QString timeZoneCaption(const QDateTime &at, const QLocale &locale);

private:
    void refresh();
    QString repeatLabel(CalendarComposerRepeat repeat) const;
    QString reminderLabel(CalendarComposerReminder reminder) const;
    QCoro::Task<void> pickDate(bool start);
    QCoro::Task<void> pickTime(bool start);
    QCoro::Task<void> pickRepeat();
    QCoro::Task<void> pickReminder();
    QCoro::Task<std::optional<int>> pickRecurringModifyType();
    void setSaving(bool saving);
    // The field shows the error below itself and turns its border to the danger colour.
    void setTitleError(const std::optional<QString> &error);

    CalendarEventComposerInputs m_inputs;
    std::shared_ptr<CalendarEntryActions> m_actions;
    QPointer<VexoDialogRoute> m_route;
    CalendarComposerForm m_form;
    bool m_saving = false;
    std::function<void()> m_dismissFailure;
    std::function<void(const CalendarComposerSaved &)> m_onSaved;

    VexoTextField *m_title = nullptr;
    VexoSwitch *m_allDay = nullptr;
    VexoButton *m_startDate = nullptr;
    VexoButton *m_startTime = nullptr;
    VexoButton *m_endDate = nullptr;
    VexoButton *m_endTime = nullptr;
    VexoText *m_timeError = nullptr;
    VexoButton *m_repeat = nullptr;
    VexoButton *m_reminder = nullptr;
    VexoText *m_zone = nullptr;
    VexoButton *m_save = nullptr;
    VexoButton *m_cancel = nullptr;
    QPointer<QWidget> m_close;
};

} // namespace vexo
