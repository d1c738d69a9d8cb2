/*
 * Builds and runs the dialog that creates a calendar event or edits an existing one. The widgets
 * write into m_form as the user types or picks, and refresh() writes the form's values back into
 * the buttons, so the form holds the state and the labels only mirror it. Saving goes from
 * submit() through validation, an optional scope question for a repeating event and the service
 * request, then reports the result before it closes the route. showCalendarEventComposerDialog()
 * wires composer, panel and route together and waits until the route is closed or destroyed. The
 * coroutines check a QPointer after waiting, because the composer may be gone by then.
 */
#include "pages/calendar/calendar_event_composer.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "theme/vexo_theme_scope.h"
#include "utils/format_calendar_localized.h"
#include "widgets/base/vexo_caret.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_inline_text_field.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_composer_popovers.h"
#include "widgets/calendar/calendar_recurring_scope_dialog.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The menu order of pickRepeat(). The kept value is left out on purpose: pickRepeat() puts it
// first, and only while the form holds it.
const CalendarComposerRepeat kComposerRepeats[] = {CalendarComposerRepeat::none, CalendarComposerRepeat::daily,
                                           CalendarComposerRepeat::weekly, CalendarComposerRepeat::monthlyWeekday,
                                           CalendarComposerRepeat::monthlyDay};
// The menu order of pickReminder(), which adds the kept value itself under the same condition.
const CalendarComposerReminder kComposerReminders[] = {CalendarComposerReminder::m5, CalendarComposerReminder::m15,
                                               CalendarComposerReminder::m30, CalendarComposerReminder::h1,
                                               CalendarComposerReminder::h2};

// Weekdays count as in QDate::dayOfWeek(), from 1 for Monday to 7 for Sunday, so Sunday falls to
// the default branch.
QString composerWeekdayLabel(const S &s, int weekday)
{
    switch (weekday) {
    case 1: return s.calendarWeekdayMon();
    case 2: return s.calendarWeekdayTue();
    case 3: return s.calendarWeekdayWed();
    case 4: return s.calendarWeekdayThu();
    case 5: return s.calendarWeekdayFri();
    case 6: return s.calendarWeekdaySat();
    default: return s.calendarWeekdaySun();
    }
}

// Expects 1 to 5, the range repeatLabel() clamps to; 5 is served by the default branch.
QString ordinalLabel(const S &s, int ordinal)
{
    switch (ordinal) {
    case 1: return s.calendarOrdinal1();
    case 2: return s.calendarOrdinal2();
    case 3: return s.calendarOrdinal3();
    case 4: return s.calendarOrdinal4();
    default: return s.calendarOrdinal5();
    }
}

// Lays out a label with its control at the right. The label has the only stretch factor, so it
// takes the spare width and is cut with an ellipsis when space runs out. The row becomes the
// control's parent, which gives an owner to a control created without one, such as the all-day
// switch.
QWidget *composerSettingsRow(const QString &label, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setMinimumHeight(rounded(vexoGeometry(parent).minimumTarget()));
    auto *line = new QHBoxLayout(row); // owned by row
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new VexoText(label, {.variant = VexoTextVariant::body, .maxLines = 1, .ellipsis = true}, row), 1);
    control->setParent(row);
    line->addWidget(control);
    return row;
}

// The button starts with an empty label; refresh() fills it from the form, so a button made here
// stays blank until refresh() has run.
VexoButton *composerValueButton(const char *key, std::function<void()> onPressed, QWidget *parent)
{
    auto *button = new VexoButton(QString(), std::move(onPressed),
                                  {.variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs}, parent);
    button->setObjectName(QLatin1String(key));
    return button;
}

} // namespace

// Joins the zone's long name and its offset at the given moment, so daylight saving time in force
// then is included. An offset of 19800 seconds gives 330 minutes and "GMT+5:30"; one of -12600
// gives "GMT-3:30". Whole hours show no minutes, and UTC itself reads "GMT+0".
QString CalendarEventComposer::timeZoneCaption(const QDateTime &at, const QLocale &locale)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QString name = zone.displayName(at, QTimeZone::LongName, locale);
    const int offset = zone.offsetFromUtc(at);
    // The sign is taken off before dividing and written separately, so hours and minutes both come
    // out non-negative for zones west of Greenwich.
    const int minutes = std::abs(offset) / 60;
    QString gmt = QStringLiteral("GMT") + (offset < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                  QString::number(minutes / 60);
    // Minutes are padded to two digits, so an offset of 5 hours and 5 minutes would read "5:05"
    // and not "5:5".
    if (minutes % 60)
        gmt += QStringLiteral(":%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // A zone without a display name in this locale still shows its offset.
    return name.isEmpty() ? gmt : name + QStringLiteral(" · ") + gmt;
}

// Seeds the form from the inputs first, then creates the widgets from it and wires each one back
// to it. The pickers' buttons get their text only from the refresh() at the end.
CalendarEventComposer::CalendarEventComposer(CalendarEventComposerInputs inputs, VexoDialogRoute *route, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_route(route)
{
    setObjectName(QStringLiteral("calendar-event-composer"));
    // Held by shared pointer so that submit() can keep its own reference while a request runs,
    // even if the composer is destroyed meanwhile.
    m_actions = std::make_shared<CalendarEntryActions>(
        m_inputs.service, m_inputs.bridge ? *m_inputs.bridge : DesktopSystemCalendarBridge::instance());
    // The clock can be supplied by the host; it decides the defaults of a new event, the zone
    // caption and the day handed to the date picker as today.
    const QDateTime now = m_inputs.now ? m_inputs.now() : QDateTime::currentDateTime();
    // The first match wins: a schedule to edit, then an exact start, then just a day combined with
    // the current time. An initialStart given together with editingSchedule is therefore ignored.
    if (m_inputs.editingSchedule)
        m_form = CalendarComposerForm::forEdit(*m_inputs.editingSchedule);
    else if (m_inputs.initialStart)
        m_form = CalendarComposerForm::forNewAt(*m_inputs.initialStart);
    else
        m_form = CalendarComposerForm::forNew(m_inputs.initialDate, now);
    // Theme and texts are looked up from the parent when there is one, since that is the widget
    // already placed in the window.
    const QWidget *scope = parent ? parent : this;
    const S s = windowTexts(scope);
    const auto space = vexoSpace(scope);
    const int gap = rounded(space.stackRelated());
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);

    m_title = new VexoTextField({.hintText = s.calendarComposerTitlePlaceholder(), .autofocus = true}, this);
    m_title->setObjectName(QStringLiteral("m03-create-event-title-field"));
    m_title->setText(m_form.title());
    m_title->messageLabel()->setObjectName(QStringLiteral("m03-create-title-error"));
    new VexoCaret(m_title->editor()); // 1.1 times the font size high; owned by the editor
    // Attached after the initial text is set, so filling the field does not run it. Typing removes
    // the missing-title message at once; it comes back only when submit() checks again.
    m_title->setOnChanged([this](const QString &text) {
        m_form.setTitle(text);
        setTitleError(std::nullopt);
    });
    column->addWidget(m_title);

    auto *time = new VexoSurface({.variant = VexoSurfaceVariant::subtle, .radius = 12}, this);
    time->setObjectName(QStringLiteral("m03-create-time-section"));
    auto *timeBody = new QWidget(time);
    auto *timeColumn = new QVBoxLayout(timeBody); // owned by timeBody
    timeColumn->setContentsMargins(0, 0, 0, 0);
    timeColumn->setSpacing(gap);
    // Created without a parent; composerSettingsRow() below gives it one. Its handler touches
    // m_timeError and, through refresh(), buttons that are created further down, so it must not
    // run before the constructor has finished.
    m_allDay = new VexoSwitch({.value = m_form.allDay(), .label = s.calendarAllDay()}, [this](bool on) {
        m_form.setAllDay(on);
        m_timeError->hide();
        refresh();
    });
    m_allDay->setObjectName(QStringLiteral("m03-create-all-day"));
    timeColumn->addWidget(composerSettingsRow(s.calendarAllDay(), m_allDay, timeBody));
    auto *caption = new QHBoxLayout(); // owned by timeColumn
    caption->addWidget(new VexoText(s.calendarComposerRange(),
                                    {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, timeBody), 1);
    m_zone = new VexoText(timeZoneCaption(now, QLocale(calendarTextContext(scope).localeName)),
                          {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, timeBody);
    m_zone->setObjectName(QStringLiteral("m03-create-timezone"));
    caption->addWidget(m_zone);
    timeColumn->addLayout(caption);
    auto *ends = new QHBoxLayout(); // owned by timeColumn
    // Builds the start and the end card alike and stores their buttons in the matching members.
    // The lambda captures locals by reference and is called only inside this constructor, while
    // the click handlers copy "start" because they run long after.
    const auto endCard = [&](bool start) {
        auto *card = new QWidget(timeBody);
        card->setObjectName(start ? QStringLiteral("m03-create-start-time") : QStringLiteral("m03-create-end-time"));
        auto *cardColumn = new QVBoxLayout(card); // owned by card
        cardColumn->setContentsMargins(0, 0, 0, 0);
        cardColumn->addWidget(new VexoText(start ? s.calendarComposerStart() : s.calendarComposerEnd(),
                                           {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, card));
        auto *buttons = new QHBoxLayout(); // owned by cardColumn
        VexoButton *date = composerValueButton(start ? "m03-composer-start-date" : "m03-composer-end-date",
                                       [this, start] { pickDate(start); }, card);
        VexoButton *clock = composerValueButton(start ? "m03-composer-start-time" : "m03-composer-end-time",
                                        [this, start] { pickTime(start); }, card);
        buttons->addWidget(date);
        buttons->addWidget(clock);
        buttons->addStretch(1);
        cardColumn->addLayout(buttons);
        (start ? m_startDate : m_endDate) = date;
        (start ? m_startTime : m_endTime) = clock;
        return card;
    };
    ends->addWidget(endCard(true), 1);
    ends->addWidget(endCard(false), 1);
    timeColumn->addLayout(ends);
    // Created hidden and shown only by submit(). A changed date, time or all-day switch hides it
    // again, because the message then speaks of a range that no longer stands.
    m_timeError = new VexoText(s.calendarInvalidRange(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::danger},
                               timeBody);
    m_timeError->setObjectName(QStringLiteral("m03-create-time-error"));
    m_timeError->hide();
    timeColumn->addWidget(m_timeError);
    m_repeat = composerValueButton("m03-create-repeat", [this] { pickRepeat(); }, timeBody);
    timeColumn->addWidget(composerSettingsRow(s.calendarRepeat(), m_repeat, timeBody));
    m_reminder = composerValueButton("m03-create-reminder", [this] { pickReminder(); }, timeBody);
    timeColumn->addWidget(composerSettingsRow(s.calendarReminder(), m_reminder, timeBody));
    time->setChild(timeBody);
    column->addWidget(time);

    auto *people = new VexoSurface({.variant = VexoSurfaceVariant::subtle, .radius = 12}, this);
    people->setObjectName(QStringLiteral("m03-create-attendees-location"));
    auto *peopleBody = new QWidget(people);
    auto *peopleColumn = new QVBoxLayout(peopleBody); // owned by peopleBody
    peopleColumn->setContentsMargins(0, 0, 0, 0);
    auto *attendees = new VexoInlineTextField(s.calendarComposerAttendees(), s.calendarComposerAttendeesHint(), true, peopleBody);
    attendees->setObjectName(QStringLiteral("m03-create-attendees"));
    attendees->setText(m_form.attendees());
    // Attendees, location and notes go straight into the form with each change, so toDraft() needs
    // nothing from the widgets.
    attendees->setOnChanged([this](const QString &text) { m_form.setAttendees(text); });
    peopleColumn->addWidget(attendees);
    peopleColumn->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, peopleBody));
    auto *location = new VexoInlineTextField(s.calendarComposerMeetingLocation(), s.calendarComposerMeetingLocationHint(),
                                             true, peopleBody);
    location->setObjectName(QStringLiteral("m03-create-location"));
    location->setText(m_form.location());
    location->setOnChanged([this](const QString &text) { m_form.setLocation(text); });
    peopleColumn->addWidget(location);
    people->setChild(peopleBody);
    column->addWidget(people);

    auto *notes = new VexoTextArea({.label = s.calendarNotes(), .hintText = s.calendarComposerNotesHint(), .rows = 3}, this);
    notes->setObjectName(QStringLiteral("m03-create-notes"));
    notes->setText(m_form.notes());
    notes->setOnChanged([this](const QString &text) { m_form.setNotes(text); });
    column->addWidget(notes);
    // Has to come last: refresh() dereferences the date, time, repeat and reminder buttons and the
    // switch without checking them.
    refresh();
}

// Takes down a failure message that is still showing, since its retry action is of no use without
// the composer.
CalendarEventComposer::~CalendarEventComposer()
{
    if (m_dismissFailure)
        m_dismissFailure();
}

// The panel takes the composer as its body, so its buttons exist only after the composer does and
// are handed in here. The current saving state is applied at once to bring them in line.
void CalendarEventComposer::attachPanelButtons(VexoButton *save, VexoButton *cancel, QWidget *close)
{
    m_save = save;
    m_cancel = cancel;
    m_close = close;
    setSaving(m_saving);
}

// The weekly and monthly labels are worded from the form's start date, so the same choice reads
// differently once the start moves; refresh() and pickRepeat() therefore ask for them anew.
QString CalendarEventComposer::repeatLabel(CalendarComposerRepeat repeat) const
{
    const S s = windowTexts(this);
    const QDate day = m_form.start().date();
    switch (repeat) {
    case CalendarComposerRepeat::none: return s.calendarRepeatNone();
    case CalendarComposerRepeat::daily: return s.calendarRepeatDaily();
    case CalendarComposerRepeat::weekly: return s.calendarRepeatWeeklyOn(composerWeekdayLabel(s, day.dayOfWeek()));
    case CalendarComposerRepeat::monthlyWeekday:
        // Counts which occurrence of its weekday the day is within the month: the 7th gives 6 / 7
        // + 1 = 1, the 15th gives 14 / 7 + 1 = 3 and the 31st gives 30 / 7 + 1 = 5.
        return s.calendarRepeatMonthlyNthWeekday(ordinalLabel(s, std::clamp((day.day() - 1) / 7 + 1, 1, 5)),
                                                 composerWeekdayLabel(s, day.dayOfWeek()));
    case CalendarComposerRepeat::monthlyDay: return s.calendarRepeatMonthlyOnDay(day.day());
    case CalendarComposerRepeat::kept: break;
    }
    // Only a kept rule gets here. It is named yearly when its unit is "Y" and its repeat list is
    // exactly "1"; other kept rules, and a form without a base draft, get the generic text.
    const bool yearly = m_form.base() && m_form.base()->repeatUnit == QLatin1String("Y") &&
                        m_form.base()->repeatTime == QStringList{QStringLiteral("1")};
    return yearly ? s.calendarRepeatYearlyFull() : s.calendarRepeatGeneric();
}

// A kept reminder is worded from the draft the form was based on, the listed ones from their wire
// values. In both cases "H" means hours and every other unit is read as minutes.
QString CalendarEventComposer::reminderLabel(CalendarComposerReminder reminder) const
{
    const S s = windowTexts(this);
    if (reminder == CalendarComposerReminder::kept) {
        const std::optional<CalendarEntryDraft> &base = m_form.base();
        if (!base || !base->isRemind)
            return s.calendarReminderNone();
        return base->remindUnit == QLatin1String("H") ? s.calendarRemindHoursBefore(base->remindTime)
                                                       : s.calendarRemindMinutesBefore(base->remindTime);
    }
    const CalendarComposerReminderWire wire = calendarComposerReminderWire(reminder);
    return wire.remindUnit == QLatin1String("H") ? s.calendarRemindHoursBefore(wire.remindTime)
                                                  : s.calendarRemindMinutesBefore(wire.remindTime);
}

// Copies the form's state into the controls. It must follow each change to the form's times,
// repeat or reminder, as the buttons do not watch the form and one change can affect several
// labels.
void CalendarEventComposer::refresh()
{
    const CalendarTextContext context = calendarTextContext(this);
    m_startDate->setLabel(formatCalendarFullDate(context, m_form.start()));
    m_endDate->setLabel(formatCalendarFullDate(context, m_form.end()));
    m_startTime->setLabel(m_form.start().toString(QStringLiteral("HH:mm")));
    m_endTime->setLabel(m_form.end().toString(QStringLiteral("HH:mm")));
    // An all-day event keeps its date buttons and hides only the clock ones.
    m_startTime->setVisible(!m_form.allDay());
    m_endTime->setVisible(!m_form.allDay());
    // The switch shows the value it is handed: left as it was, it would offer the same change again.
    if (m_allDay->value() != m_form.allDay())
        m_allDay->setOptions({.value = m_form.allDay(), .label = windowTexts(this).calendarAllDay()});
    m_repeat->setLabel(repeatLabel(m_form.repeat()));
    m_reminder->setLabel(reminderLabel(m_form.reminder()));
}

// Opens the calendar at the button for the chosen end. The form changes only if a day was picked
// and the composer still exists; closing the popover leaves everything as it was.
QCoro::Task<void> CalendarEventComposer::pickDate(bool start)
{
    QPointer<CalendarEventComposer> self(this);
    const QDateTime now = m_inputs.now ? m_inputs.now() : QDateTime::currentDateTime();
    auto picking = showComposerDatePopover(start ? m_startDate : m_endDate,
                                           (start ? m_form.start() : m_form.end()).date(),
                                           start ? QStringLiteral("m03-create-date-picker")
                                                 : QStringLiteral("m03-create-end-date-picker"),
                                           now.date(), m_inputs.firstWeekday);
    const std::optional<QDate> day = co_await picking;
    if (!self || !day)
        co_return;
    if (start)
        m_form.pickStartDate(*day);
    else
        m_form.pickEndDate(*day);
    m_timeError->hide();
    // Both ends are redrawn, whichever one was picked, so an end the form moved along with the
    // other is shown too.
    refresh();
}

QCoro::Task<void> CalendarEventComposer::pickTime(bool start)
{
    QPointer<CalendarEventComposer> self(this);
    const QTime current = (start ? m_form.start() : m_form.end()).time();
    // The popover starts at the half hour at or before the current time: 10:47 gives 47 / 30 * 30
    // = 30, so 10:30, and 10:15 gives 10:00. The form keeps its exact time unless something is
    // picked.
    auto picking = showComposerTimePopover(start ? m_startTime : m_endTime,
                                           QTime(current.hour(), current.minute() / 30 * 30),
                                           start ? QStringLiteral("m03-create-time-picker")
                                                 : QStringLiteral("m03-create-end-time-picker"));
    const std::optional<QTime> time = co_await picking;
    if (!self || !time)
        co_return;
    if (start)
        m_form.pickStartTime(*time);
    else
        m_form.pickEndTime(*time);
    m_timeError->hide();
    refresh();
}

// The enum values travel through the popover as integers in a QVariant and are cast back on
// return, so the options must carry values of this enum only.
QCoro::Task<void> CalendarEventComposer::pickRepeat()
{
    QPointer<CalendarEventComposer> self(this);
    QList<CalendarComposerOption> options;
    // A rule the list cannot write stays on offer as the current choice.
    if (m_form.repeat() == CalendarComposerRepeat::kept)
        options.append({QVariant(int(CalendarComposerRepeat::kept)), repeatLabel(CalendarComposerRepeat::kept)});
    for (CalendarComposerRepeat repeat : kComposerRepeats)
        options.append({QVariant(int(repeat)), repeatLabel(repeat)});
    auto picking = showComposerSingleSelectPopover(m_repeat, options, QVariant(int(m_form.repeat())),
                                                   windowTexts(this).calendarRepeatMenuA11y(),
                                                   QStringLiteral("m03-create-repeat-dropdown"));
    const std::optional<QVariant> value = co_await picking;
    if (!self || !value)
        co_return;
    m_form.setRepeat(CalendarComposerRepeat(value->toInt()));
    refresh();
}

QCoro::Task<void> CalendarEventComposer::pickReminder()
{
    QPointer<CalendarEventComposer> self(this);
    QList<CalendarComposerOption> options;
    // As with repeats, a kept reminder is offered only while it is the current choice, so that the
    // menu can show it as selected.
    if (m_form.reminder() == CalendarComposerReminder::kept)
        options.append({QVariant(int(CalendarComposerReminder::kept)), reminderLabel(CalendarComposerReminder::kept)});
    for (CalendarComposerReminder reminder : kComposerReminders)
        options.append({QVariant(int(reminder)), reminderLabel(reminder)});
    auto picking = showComposerSingleSelectPopover(m_reminder, options, QVariant(int(m_form.reminder())),
                                                   windowTexts(this).calendarReminderMenuA11y(),
                                                   QStringLiteral("m03-create-reminder-dropdown"));
    const std::optional<QVariant> value = co_await picking;
    if (!self || !value)
        co_return;
    m_form.setReminder(CalendarComposerReminder(value->toInt()));
    refresh();
}

// Asks which occurrences of a repeating event the edit applies to. An empty answer means the
// question was declined, and submit() then stops without saving.
QCoro::Task<std::optional<int>> CalendarEventComposer::pickRecurringModifyType()
{
    auto asking = askCalendarRecurringModifyScope(this);
    const std::optional<int> scope = co_await asking;
    co_return scope;
}

// Locks or unlocks the dialog around a save. Route and buttons are checked because the composer
// can exist without them; attachPanelButtons() calls this again once the buttons are known.
void CalendarEventComposer::setSaving(bool saving)
{
    m_saving = saving;
    // While it saves, neither a click beside the dialog nor Escape may drop the request's answer.
    if (m_route)
        m_route->setBarrierDismissible(!saving);
    const S s = windowTexts(this);
    if (m_save) {
        m_save->setLabel(saving ? s.calendarSaving() : s.calendarSave());
        // Starts from the button's current options so that only the loading flag changes and
        // variant and size stay.
        VexoButton::Options options = m_save->options();
        options.loading = saving;
        m_save->setOptions(options);
        m_save->setEnabled(!saving);
    }
    if (m_cancel)
        m_cancel->setEnabled(!saving);
    if (m_close)
        m_close->setVisible(!saving);
}

void CalendarEventComposer::setTitleError(const std::optional<QString> &error)
{
    // Runs on each keystroke in the title, so an unchanged message returns before the field's
    // options are set again.
    if (m_title->options().errorText == error)
        return;
    VexoTextField::Options options = m_title->options();
    options.errorText = error;
    m_title->setOptions(options);
}

// Checks the form, asks for the scope if needed, saves, and closes on success. A failure leaves
// the dialog open with the input intact and offers a retry, which runs this whole method again,
// including the checks and the scope question.
QCoro::Task<void> CalendarEventComposer::submit()
{
    // A second call during a save, by a double click or the retry action, would otherwise send the
    // event twice.
    if (m_saving)
        co_return;
    const CalendarComposerForm::Check check = m_form.check();
    // Also clears an earlier title message when the title is now present; the range message below
    // is set both ways in the same manner.
    setTitleError(check.titleMissing ? std::optional<QString>(windowTexts(this).calendarComposerMissingTitle())
                                     : std::nullopt);
    m_timeError->setVisible(check.rangeInvalid);
    if (check.titleMissing)
        showVexoToast(this, windowTexts(this).calendarComposerMissingTitle(), {.tone = VexoTone::danger});
    if (!check.passes())
        co_return;
    QPointer<CalendarEventComposer> self(this);
    // Locks before the scope question, so the dialog cannot be submitted again or dismissed while
    // that question is open.
    setSaving(true);
    // Taken once, before any waiting: what is typed while the question or the request is pending
    // is not part of this save, and onSaved reports this draft's start time.
    const CalendarEntryDraft draft = m_form.toDraft();
    // Stays in force for an event that does not repeat, where no question is asked.
    int modifyType = CalendarService::kScopeAll;
    if (m_inputs.editingSchedule && m_inputs.editingSchedule->isRepeat) {
        auto asking = pickRecurringModifyType();
        const std::optional<int> answer = co_await asking;
        if (!self)
            co_return;
        if (!answer) {
            setSaving(false);
            co_return;
        }
        modifyType = *answer;
    }
    // A local reference keeps the actions alive across the waits below, even if the composer and
    // its member go away.
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    std::optional<CalendarActionResult> result;
    if (m_inputs.editingSchedule) {
        auto saving = actions->updateSchedule(draft, modifyType, m_inputs.editingSchedule->scheduleId,
                                              m_inputs.editingSchedule->scheduleRuleId);
        result = co_await saving;
    } else {
        auto saving = actions->createSchedule(draft);
        result = co_await saving;
    }
    if (!self)
        co_return;
    setSaving(false);
    if (!result->ok) {
        // An older failure message is removed before the new one appears, so repeated failures do
        // not pile up.
        if (m_dismissFailure)
            m_dismissFailure();
        const S s = windowTexts(this);
        // The returned function is kept so that a later success, cancel() or the destructor can
        // remove the message early. Its callbacks hold a QPointer because the message may outlast
        // the composer.
        m_dismissFailure = showVexoToast(this, s.calendarComposerSaveFailedKept(),
                                         {.duration = std::chrono::milliseconds(2000),
                                          .tone = VexoTone::danger,
                                          .actionLabel = s.commonRetry(),
                                          .onAction = [self] {
                                              if (self)
                                                  self->submit();
                                          },
                                          .onDismissed = [self] {
                                              if (self)
                                                  self->m_dismissFailure = {};
                                          }});
        co_return;
    }
    // Only an edit is passed on to the system calendar here, with the scope that was saved, so
    // both sides change the same occurrences. The message appears only if the sync reports that it
    // took place.
    if (m_inputs.editingSchedule) {
        auto syncing = actions->syncSystemCalendarAfterMutation(m_inputs.editingSchedule->isRepeat, m_inputs.editingSchedule->isSysSync,
                                                                true, result->resContent, modifyType);
        const bool synced = co_await syncing;
        if (!self)
            co_return;
        if (synced)
            showVexoToast(this, windowTexts(this).calendarSyncedToSystemCalendar());
    }
    if (m_dismissFailure) {
        m_dismissFailure();
        m_dismissFailure = {};
    }
    // Must come before the route closes: closing wakes showCalendarEventComposerDialog(), which
    // then reads what this callback stored.
    if (m_onSaved)
        m_onSaved({*result, draft.startTime});
    if (m_route)
        m_route->close(QVariant(true));
}

// Closes without calling the saved callback, so the dialog function returns an empty result.
void CalendarEventComposer::cancel()
{
    if (m_dismissFailure) {
        m_dismissFailure();
        m_dismissFailure = {};
    }
    if (m_route)
        m_route->close();
}

// Returns the saved event, or nothing when the dialog was cancelled, dismissed or had no window to
// open in.
QCoro::Task<std::optional<CalendarComposerSaved>> showCalendarEventComposerDialog(QWidget *context,
                                                                                  CalendarEventComposerInputs inputs)
{
    QWidget *window = context ? VexoOverlayRoot::of(context) : nullptr;
    if (!window)
        co_return std::nullopt;
    // Signal and result are shared with the callbacks, so they stay valid for whichever ends last,
    // this coroutine or the route.
    auto answered = std::make_shared<OneShotSignal>();
    auto saved = std::make_shared<std::optional<CalendarComposerSaved>>();
    auto *route = new VexoDialogRoute(window, true, [answered](std::optional<QVariant>) { answered->fire(); }); // owned by window
    route->setObjectName(QStringLiteral("calendar-event-composer-dialog"));
    const S s = windowTexts(context);
    // Read before the inputs are moved into the composer, as the title further down still needs
    // it.
    const bool editing = inputs.editingSchedule.has_value();
    auto *composer = new CalendarEventComposer(std::move(inputs), route, route);
    composer->setOnSaved([saved](const CalendarComposerSaved &done) { *saved = done; });
    VexoDesktopDialogPanel::Options panel;
    panel.title = editing ? s.calendarEditEvent() : s.calendarNewEvent();
    panel.onClose = [composer] { composer->cancel(); };
    panel.body = composer;
    panel.width = VexoDesktopDialogWidth::wide;
    panel.primaryAction = VexoDesktopDialogAction{.label = s.calendarSave(),
                                                  .onPressed = [composer] { composer->submit(); },
                                                  .buttonKey = QStringLiteral("m03-create-save")};
    panel.secondaryAction = VexoDesktopDialogAction{.label = s.calendarCancel(),
                                                    .onPressed = [composer] { composer->cancel(); },
                                                    .variant = VexoButtonVariant::secondary,
                                                    .buttonKey = QStringLiteral("m03-create-cancel")};
    auto *desktopPanel = new VexoDesktopDialogPanel(std::move(panel), route); // owned by route
    composer->attachPanelButtons(desktopPanel->primaryButton(), desktopPanel->secondaryButton(),
                                 desktopPanel->closeButton());
    route->setPanel(desktopPanel);
    // A route destroyed without being closed, for example together with its window, also ends the
    // wait; otherwise the caller would never resume.
    QObject::connect(route, &QObject::destroyed, answered.get(), [answered] { answered->fire(); });
    // A signal that has already fired would not fire again for a late listener, so the wait is
    // skipped in that case.
    if (!answered->done())
        co_await nextSignal(answered.get(), &OneShotSignal::fired);
    co_return *saved;
}

} // namespace vexo
