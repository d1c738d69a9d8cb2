#pragma once

#include "models/calendar_entry_draft.h"
#include "models/calendar_models.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace vexo {

// The repeat choices of the quick composer; kept is a rule of an edited schedule that the list
// cannot show (yearly, every two weeks), which the schedule keeps unless another is chosen.
enum class CalendarComposerRepeat { none, daily, weekly, monthlyWeekday, monthlyDay, kept };
// The reminder choices; kept is an edited schedule's own reminder (none, 10 minutes, ...).
enum class CalendarComposerReminder { m5, m15, m30, h1, h2, kept };

struct CalendarComposerReminderWire
{
    qint64 remindTime = 0;
    QString remindUnit;
};
[[nodiscard]] CalendarComposerReminderWire calendarComposerReminderWire(CalendarComposerReminder reminder);

// What the quick composer edits, and the draft it sends. Times are local; nothing converts zones.
// An edit starts from the schedule's own draft and changes only what the user touched, so its
// type, type data, attachments, structured place, reminder and repeat rule survive otherwise.
class CalendarComposerForm
{
public:
    // A new schedule on day (today when invalid): the next half hour of now, one hour long.
    [[nodiscard]] static CalendarComposerForm forNew(QDate day, const QDateTime &now);
    // A new schedule from start, one hour long.
    [[nodiscard]] static CalendarComposerForm forNewAt(const QDateTime &start);
    [[nodiscard]] static CalendarComposerForm forEdit(const CalendarSchedule &schedule);

    [[nodiscard]] bool isEditing() const { return m_base.has_value(); }
    [[nodiscard]] const QDateTime &start() const { return m_start; }
    [[nodiscard]] const QDateTime &end() const { return m_end; }
    [[nodiscard]] bool allDay() const { return m_allDay; }
    [[nodiscard]] CalendarComposerRepeat repeat() const { return m_repeat; }
    [[nodiscard]] CalendarComposerReminder reminder() const { return m_reminder; }
    [[nodiscard]] const QString &title() const { return m_title; }
    [[nodiscard]] const QString &attendees() const { return m_attendees; }
    [[nodiscard]] const QString &location() const { return m_location; }
    [[nodiscard]] const QString &notes() const { return m_notes; }
    // The edited schedule's own reminder and rule, for the label of a kept choice.
    [[nodiscard]] const std::optional<CalendarEntryDraft> &base() const { return m_base; }

    void setTitle(const QString &title);
    void setAttendees(const QString &attendees);
    void setLocation(const QString &location);
    void setNotes(const QString &notes);
    void setRepeat(CalendarComposerRepeat repeat);
    void setReminder(CalendarComposerReminder reminder);
    void setAllDay(bool allDay);
    void pickStartDate(const QDate &day);
    void pickEndDate(const QDate &day);
    void pickStartTime(const QTime &time);
    void pickEndTime(const QTime &time);

    struct Check
    {
        bool titleMissing = false;
        bool rangeInvalid = false;
        [[nodiscard]] bool passes() const { return !titleMissing && !rangeInvalid; }
    };
    [[nodiscard]] Check check() const;
    [[nodiscard]] CalendarEntryDraft toDraft() const;

private:
    std::optional<CalendarEntryDraft> m_base;
    QString m_title;
    QString m_attendees;
    QString m_location;
    QString m_notes;
    QDateTime m_start;
    QDateTime m_end;
    bool m_allDay = false;
    QTime m_timedStart;
    QTime m_timedEnd;
    CalendarComposerRepeat m_repeat = CalendarComposerRepeat::none;
    CalendarComposerReminder m_reminder = CalendarComposerReminder::m5;
    bool m_titleTouched = false;
    bool m_attendeesTouched = false;
    bool m_locationTouched = false;
    bool m_notesTouched = false;
    bool m_timesTouched = false;
    bool m_repeatTouched = false;
    bool m_reminderTouched = false;
};

} // namespace vexo
