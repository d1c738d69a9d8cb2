/*
 * Holds the state of the quick composer and turns it into the draft to send. A form starts from
 * forNew, forNewAt or forEdit, the setters and pickers change it, check tells whether title and
 * range are acceptable, and toDraft builds the result. Touched flags record which groups of values
 * the user changed. For an edit, toDraft copies the schedule's draft in m_base and overwrites only
 * the touched groups; a new schedule has no base, so its draft is built from the form's values
 * without reading the flags.
 */
#include "models/calendar_composer_form.h"

namespace vexo {

namespace {

QDateTime composerAt(const QDate &day, const QTime &time) { return QDateTime(day, time); }

// An all-day range ends in the last minute of its last day rather than at the next midnight, so
// the date of the end is the last day itself.
const QTime kComposerDayEnd(23, 59);

CalendarComposerRepeat composerRepeatOf(const CalendarSchedule &schedule)
{
    if (!schedule.isRepeat)
        return CalendarComposerRepeat::none;
    // Only a rule every one day, week or month is one of the list's; any other is kept as it is.
    if (schedule.repeatTime != QStringList{QStringLiteral("1")})
        return CalendarComposerRepeat::kept;
    if (schedule.repeatUnit == QLatin1String("D"))
        return CalendarComposerRepeat::daily;
    if (schedule.repeatUnit == QLatin1String("W"))
        return CalendarComposerRepeat::weekly;
    if (schedule.repeatUnit == QLatin1String("M"))
        return CalendarComposerRepeat::monthlyDay;
    return CalendarComposerRepeat::kept;
}

CalendarComposerReminder composerReminderOf(const CalendarSchedule &schedule)
{
    if (!schedule.isRemind)
        return CalendarComposerReminder::kept;
    for (CalendarComposerReminder reminder : {CalendarComposerReminder::m5, CalendarComposerReminder::m15,
                                              CalendarComposerReminder::m30, CalendarComposerReminder::h1,
                                              CalendarComposerReminder::h2}) {
        const CalendarComposerReminderWire wire = calendarComposerReminderWire(reminder);
        // Number and unit must both match: 60 with MM is kept, not read as h1.
        if (wire.remindTime == schedule.remindTime && wire.remindUnit == schedule.remindUnit)
            return reminder;
    }
    return CalendarComposerReminder::kept;
}

} // namespace

// Used in both directions: toDraft writes the pair and composerReminderOf finds a choice by it, so
// a changed pair stays consistent between reading and writing. kept has no pair and gives 0 with
// an empty unit.
CalendarComposerReminderWire calendarComposerReminderWire(CalendarComposerReminder reminder)
{
    switch (reminder) {
    case CalendarComposerReminder::m5: return {5, QStringLiteral("MM")};
    case CalendarComposerReminder::m15: return {15, QStringLiteral("MM")};
    case CalendarComposerReminder::m30: return {30, QStringLiteral("MM")};
    case CalendarComposerReminder::h1: return {1, QStringLiteral("H")};
    case CalendarComposerReminder::h2: return {2, QStringLiteral("H")};
    case CalendarComposerReminder::kept: break;
    }
    return {};
}

CalendarComposerForm CalendarComposerForm::forNew(QDate day, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    if (!day.isValid())
        day = local.date();
    // Only the clock time of now counts once a valid day is given, so a later day is offered the
    // same half hour as today.
    const QTime clock = local.time();
    // The next half hour: 10:00 and 10:29 give 10:30; 10:30 and 10:59 give 11:00 (23:30 on: the next day).
    const int minutes = clock.minute() >= 30 ? (clock.hour() + 1) * 60 : clock.hour() * 60 + 30;
    CalendarComposerForm form;
    // minutes can reach 1440, which a QTime cannot hold, so it is added to midnight: 23:45 gives
    // (23 + 1) * 60 = 1440, which is 00:00 of the next day.
    form.m_start = composerAt(day, QTime(0, 0)).addSecs(qint64(minutes) * 60);
    form.m_end = form.m_start.addSecs(3600);
    form.m_timedStart = form.m_start.time();
    form.m_timedEnd = form.m_end.time();
    return form;
}

CalendarComposerForm CalendarComposerForm::forNewAt(const QDateTime &start)
{
    CalendarComposerForm form;
    form.m_start = start;
    form.m_end = start.addSecs(3600);
    form.m_timedStart = form.m_start.time();
    form.m_timedEnd = form.m_end.time();
    return form;
}

CalendarComposerForm CalendarComposerForm::forEdit(const CalendarSchedule &schedule)
{
    CalendarComposerForm form;
    // Qualified because the member toDraft hides the free function of the same name inside the
    // class.
    form.m_base = vexo::toDraft(schedule);
    form.m_title = schedule.title;
    form.m_attendees = schedule.participant;
    const QString place = schedule.locationInfo.displayText();
    form.m_location = place.isEmpty() ? schedule.locationText : place;
    form.m_notes = schedule.remark;
    form.m_start = schedule.startTime.toLocalTime();
    form.m_end = schedule.endTime.toLocalTime();
    form.m_allDay = schedule.isDaily;
    // An all-day end written as the midnight after its last day names that last day, as the
    // calendar shows it; kept as it came, the end button named the day after, and any time pick
    // saved the range a day longer (the end's day at 23:59).
    if (form.m_allDay && form.m_end > form.m_start && form.m_end.time() == QTime(0, 0))
        form.m_end = composerAt(form.m_end.addMSecs(-1).date(), kComposerDayEnd);
    // Taken after the all-day end was moved back, so a midnight end returns as 23:59 if all-day is
    // switched off.
    form.m_timedStart = form.m_start.time();
    form.m_timedEnd = form.m_end.time();
    form.m_repeat = composerRepeatOf(schedule);
    form.m_reminder = composerReminderOf(schedule);
    return form;
}

// Marks the title as touched even when the text is the same. The same holds for the attendees,
// location and notes setters below.
void CalendarComposerForm::setTitle(const QString &title)
{
    m_title = title;
    m_titleTouched = true;
}

void CalendarComposerForm::setAttendees(const QString &attendees)
{
    m_attendees = attendees;
    m_attendeesTouched = true;
}

// Calling this with unchanged text still has an effect on an edit: toDraft then replaces the
// structured place of the schedule with this plain text.
void CalendarComposerForm::setLocation(const QString &location)
{
    m_location = location;
    m_locationTouched = true;
}

void CalendarComposerForm::setNotes(const QString &notes)
{
    m_notes = notes;
    m_notesTouched = true;
}

void CalendarComposerForm::setRepeat(CalendarComposerRepeat repeat)
{
    // kept cannot be chosen once another rule is set, since the form's own choice no longer says
    // what would be kept. setReminder follows the same rule.
    if (repeat == CalendarComposerRepeat::kept && m_repeat != CalendarComposerRepeat::kept)
        return;
    // Stays set once a different rule was chosen: going from none to daily and back to none still
    // writes none to the draft.
    m_repeatTouched = m_repeatTouched || repeat != m_repeat;
    m_repeat = repeat;
}

void CalendarComposerForm::setReminder(CalendarComposerReminder reminder)
{
    if (reminder == CalendarComposerReminder::kept && m_reminder != CalendarComposerReminder::kept)
        return;
    m_reminderTouched = m_reminderTouched || reminder != m_reminder;
    m_reminder = reminder;
}

void CalendarComposerForm::setAllDay(bool allDay)
{
    // Returning early protects the saved times: a second switch to all-day would otherwise store
    // 00:00 and 23:59 over them.
    if (allDay == m_allDay)
        return;
    m_timesTouched = true;
    if (allDay) {
        // The clock times are put aside so that switching back restores them: 10:00 to 11:00
        // becomes 00:00 to 23:59 and then 10:00 to 11:00 again, on whatever dates are set by then.
        m_timedStart = m_start.time();
        m_timedEnd = m_end.time();
        m_start = composerAt(m_start.date(), QTime(0, 0));
        m_end = composerAt(m_end.date(), kComposerDayEnd);
        if (m_end <= m_start)
            m_end = composerAt(m_start.date(), kComposerDayEnd);
    } else {
        m_start = composerAt(m_start.date(), m_timedStart);
        m_end = composerAt(m_end.date(), m_timedEnd);
        // The dates may have changed while all-day was on, so the restored times can be out of
        // order; the end then falls one hour after the start.
        if (m_end <= m_start)
            m_end = m_start.addSecs(3600);
    }
    m_allDay = allDay;
}

// The end moves only when the new start would reach or pass it. With 10:00 to 11:00 on the 5th,
// picking the 7th gives 10:00 to 11:00 on the 7th, while picking the 3rd leaves the end on the
// 5th. An all-day end moves to the picked day at 23:59.
void CalendarComposerForm::pickStartDate(const QDate &day)
{
    m_timesTouched = true;
    m_start = composerAt(day, m_start.time());
    if (!m_allDay && m_end <= m_start)
        m_end = m_start.addSecs(3600);
    else if (m_allDay && m_end < m_start)
        m_end = composerAt(day, kComposerDayEnd);
}

// The start is not adjusted here or in pickEndTime, so the range can become invalid; check reports
// that as rangeInvalid.
void CalendarComposerForm::pickEndDate(const QDate &day)
{
    m_timesTouched = true;
    m_end = composerAt(day, m_end.time());
}

void CalendarComposerForm::pickStartTime(const QTime &time)
{
    m_timesTouched = true;
    m_start = composerAt(m_start.date(), time);
    // An overtaken end is set half an hour after the start: with 10:00 to 11:00, picking 11:00
    // gives 11:00 to 11:30.
    if (m_end <= m_start)
        m_end = m_start.addSecs(1800);
}

void CalendarComposerForm::pickEndTime(const QTime &time)
{
    m_timesTouched = true;
    m_end = composerAt(m_end.date(), time);
}

CalendarComposerForm::Check CalendarComposerForm::check() const
{
    Check check;
    check.titleMissing = m_title.trimmed().isEmpty();
    // All-day ranges may start and end on the same day, so only an end before the start's midnight
    // fails. A timed range of zero length is invalid.
    check.rangeInvalid = m_allDay ? m_end < composerAt(m_start.date(), QTime(0, 0)) : m_end <= m_start;
    return check;
}

CalendarEntryDraft CalendarComposerForm::toDraft() const
{
    // All-day times are set to full days again here, because the pickers can change the clock
    // times while all-day is on.
    const QDateTime start = m_allDay ? composerAt(m_start.date(), QTime(0, 0)) : m_start;
    const QDateTime end = m_allDay ? composerAt(m_end.date(), kComposerDayEnd) : m_end;
    const CalendarComposerReminderWire reminder = calendarComposerReminderWire(m_reminder);
    bool isRepeat = m_repeat != CalendarComposerRepeat::none;
    QStringList repeatTime = isRepeat ? QStringList{QStringLiteral("1")} : QStringList{};
    QString repeatUnit;
    switch (m_repeat) {
    case CalendarComposerRepeat::daily: repeatUnit = QStringLiteral("D"); break;
    case CalendarComposerRepeat::weekly: repeatUnit = QStringLiteral("W"); break;
    case CalendarComposerRepeat::monthlyWeekday:
    case CalendarComposerRepeat::monthlyDay: repeatUnit = QStringLiteral("M"); break;
    case CalendarComposerRepeat::none:
    case CalendarComposerRepeat::kept: break;
    }
    if (!m_base) {
        return CalendarEntryDraft::schedule({.title = m_title,
                                             .startTime = start,
                                             .endTime = end,
                                             .isDaily = m_allDay,
                                             .isRepeat = isRepeat,
                                             .repeatTime = repeatTime,
                                             .repeatUnit = repeatUnit,
                                             .isRemind = true,
                                             .remindTime = reminder.remindTime,
                                             .remindUnit = reminder.remindUnit,
                                             .participant = m_attendees,
                                             .remark = m_notes},
                                            {.location = m_location.trimmed()});
    }
    // Fields the form does not show, such as type, data and attachments, come through in this
    // copy.
    CalendarEntryDraft draft = *m_base;
    if (m_titleTouched)
        draft.title = m_title;
    // Untouched times keep the schedule's own values, including a midnight end that forEdit moved
    // back only for the form.
    if (m_timesTouched) {
        draft.startTime = start;
        draft.endTime = end;
        draft.isDaily = m_allDay;
    }
    if (m_repeatTouched && m_repeat != CalendarComposerRepeat::kept) {
        draft.isRepeat = isRepeat;
        draft.repeatTime = repeatTime;
        draft.repeatUnit = repeatUnit;
    }
    if (m_reminderTouched && m_reminder != CalendarComposerReminder::kept) {
        draft.isRemind = true;
        draft.remindTime = reminder.remindTime;
        draft.remindUnit = reminder.remindUnit;
    }
    if (m_attendeesTouched)
        draft.participant = m_attendees;
    if (m_notesTouched)
        draft.remark = m_notes;
    if (m_locationTouched) {
        const QString place = m_location.trimmed();
        // A fresh value drops the rest of the old structured place, which belonged to the previous
        // text.
        CalendarLocationInfo info;
        info.name = place;
        info.location = place;
        draft.locationInfo = info;
    }
    return draft;
}

} // namespace vexo
