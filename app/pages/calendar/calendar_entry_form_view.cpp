/*
 * Shows a calendar entry as an editable, scrolling form and writes each edit straight into the
 * CalendarEntryForm the caller passes in. The constructor reads the whole form once and builds the
 * rows from it. Typed text and the suggestion switch only update the form, while a choice that
 * alters other rows also calls changed(), which asks the caller to rebuild. Pickers are coroutines
 * that open a popover, wait, check that the view still exists and then store the choice. The form
 * must not be null and has to outlive the view, which holds only a pointer to it.
 */
#include "pages/calendar/calendar_entry_form_view.h"

#include "theme/vexo_theme_scope.h"
#include "utils/calendar_entry_option_label.h"
#include "utils/format_calendar_localized.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_composer_popovers.h"
#include "widgets/calendar/calendar_entry_attachment_section.h"
#include "widgets/calendar/calendar_entry_field_popover.h"
#include "widgets/calendar/calendar_entry_form_text_field.h"
#include "widgets/calendar/calendar_entry_kind_tabs.h"
#include "widgets/calendar/calendar_entry_option_tile.h"
#include "widgets/calendar/calendar_entry_schedule_type_fields.h"
#include "widgets/calendar/calendar_widget_support.h"
#include "widgets/calendar/schedule_time_tile.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Both bounds are themselves allowed: selectTravelDate refuses only days before the first or after
// the last.
const QDate kFirstPickableDay(2020, 1, 1);
const QDate kLastPickableDay(2100, 1, 1);

// The label takes all the spare width and is cut with an ellipsis, which keeps the control at the
// row's end. The control is moved under the row, so the row owns it from here on.
QWidget *labelledRow(const QString &label, QWidget *control, QWidget *parent)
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

// Pairs each option's identifier with its label in the window's language and wraps its value in a
// QVariant. The picker that reads the choice back has to ask for the same type T.
template <typename T>
QList<CalendarEntryPopoverOption> optionList(const S &s, const QList<CalendarEntryOption<T>> &options)
{
    QList<CalendarEntryPopoverOption> list;
    for (const auto &option : options)
        list.append({option.identifier, localizeEntryOptionLabel(s, option.identifier), QVariant::fromValue(option.value)});
    return list;
}

// Where each typed value of the type fields lives in the form.
const std::pair<CalendarEntryTypeText, QString CalendarEntryForm::*> kTypeTextFields[] = {
    {CalendarEntryTypeText::meetingUrl, &CalendarEntryForm::meetingUrl},
    {CalendarEntryTypeText::cinema, &CalendarEntryForm::cinemaInfo},
    {CalendarEntryTypeText::movieSeat, &CalendarEntryForm::movieSeat},
    {CalendarEntryTypeText::flightNumber, &CalendarEntryForm::flightNo},
    {CalendarEntryTypeText::flightSeat, &CalendarEntryForm::flightSeat},
    {CalendarEntryTypeText::boardingGate, &CalendarEntryForm::boardingGate},
    {CalendarEntryTypeText::trainNumber, &CalendarEntryForm::trainNo},
    {CalendarEntryTypeText::departureStation, &CalendarEntryForm::departureStation},
    {CalendarEntryTypeText::arrivalStation, &CalendarEntryForm::arrivalStation},
    {CalendarEntryTypeText::trainSeat, &CalendarEntryForm::trainSeat},
    {CalendarEntryTypeText::ticketGate, &CalendarEntryForm::ticketGate},
};

} // namespace

// Builds the rows from top to bottom in the order they are shown. The labels are computed here and
// not updated afterwards, so a changed value appears only when the caller builds the view again.
CalendarEntryFormView::CalendarEntryFormView(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("calendar-entry-form"));
    CalendarEntryForm &form = *m_inputs.form;
    // Theme and texts are read from the parent where there is one, as it already stands in its
    // window.
    const QWidget *scope = parent ? parent : this;
    const S s = windowTexts(scope);
    const auto space = vexoSpace(scope);
    const int gap = rounded(space.stackRelated());
    const int gutter = rounded(space.pageGutter());

    auto *outer = new QVBoxLayout(this); // owned by this
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("calendar-entry-form-scroll"));
    // Lets the body take the viewport's width, so with the horizontal bar off the rows fit the
    // width and only the height scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    auto *body = new QWidget(m_scroll);
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body); // owned by body
    column->setContentsMargins(gutter, gap, gutter, gap);
    column->setSpacing(gap);

    // The message is matched by its translated text, so the caller has to take it from the same
    // window texts. One that matches neither this nor the range error below is not shown by this
    // view.
    const bool titleMissing = m_inputs.validationMessage == s.calendarTitleRequired();
    auto *title = new VexoTextField({.label = s.calendarTitleSchedule(),
                                     .hintText = s.calendarTitleHint(),
                                     .errorText = titleMissing ? m_inputs.validationMessage : std::nullopt},
                                    body);
    title->setObjectName(QStringLiteral("calendar-entry-title"));
    // The text is set before the callback is attached, so filling the field is not taken for an
    // edit.
    title->setText(form.title);
    title->setOnChanged([this](const QString &text) { m_inputs.form->title = text; });
    column->addWidget(title);
    QList<CalendarEntryKindTab<int>> tabs;
    for (const CalendarEntryTypeOption &tab : calendarEntryTypeTabs())
        tabs.append({tab.value, localizeEntryOptionLabel(s, tab.identifier), tab.identifier});
    // The type decides which fields follow and whether a gap stands below them, so a switch needs
    // a rebuild and not just a new value in the form.
    column->addWidget(new CalendarEntryKindTabs<int>(tabs, form.scheduleType(), [this](const int &code) {
        m_inputs.form->changeScheduleType(code);
        changed();
    }, body, m_inputs.kindTabsMotion));
    // An invalid range is shown at the time tile, not at the title; at most one of the two gets
    // the message, as it is a single text.
    const std::optional<QString> rangeError =
        m_inputs.validationMessage == s.calendarInvalidRange() ? m_inputs.validationMessage : std::nullopt;
    column->addWidget(new ScheduleTimeTile(QStringLiteral("calendar-entry-time"),
                                           {.start = form.startTime(),
                                            .end = form.endTime(),
                                            .isAllDay = form.isAllDay(),
                                            .errorText = rangeError,
                                            .today = m_inputs.today,
                                            .onPressed = [this](QWidget *anchor) { editScheduleTime(anchor); }},
                                           body));
    // The time tile above shows its times differently for a whole day, so the switch asks for a
    // rebuild.
    auto *allDay = new VexoSwitch({.value = form.isAllDay(), .label = s.calendarAllDay()}, [this](bool on) {
        m_inputs.form->setAllDay(on);
        changed();
    });
    allDay->setObjectName(QStringLiteral("calendar-entry-all-day"));
    column->addWidget(labelledRow(s.calendarAllDay(), allDay, body));
    // All typed values are handed over, not just those of the current type; for example flightSeat
    // is filled from form.flightSeat even while a train is chosen.
    QHash<CalendarEntryTypeText, QString> typeTexts;
    for (const auto &[field, member] : kTypeTextFields)
        typeTexts.insert(field, form.*member);
    auto *typeFields = new CalendarEntryScheduleTypeFields(
        {.scheduleType = form.scheduleType(),
         .departureDateText = formatCalendarFullDate(calendarTextContext(body), form.startTime()),
         .sportDurationText = calendarSportDurationLabel(s, form.sportDurationMinutes()),
         .heartRateText = calendarHeartRateLabel(s, form.heartRateZone),
         .linkedMeetingCount = form.meetingReferences.size(),
         .texts = typeTexts,
         .onTextChanged =
             [this](CalendarEntryTypeText field, const QString &text) {
                 // Finds the form member that belongs to the edited field through the same table
                 // that filled it, so a new field needs one table entry for both directions.
                 for (const auto &[known, member] : kTypeTextFields)
                     if (known == field)
                         m_inputs.form->*member = text;
             },
         .onPickSportDuration = [this](QWidget *anchor) { selectSportDuration(anchor); },
         .onPickHeartRate = [this](QWidget *anchor) { selectHeartRate(anchor); },
         .onPickMeetingNotes =
             [this](QWidget *anchor) {
                 if (m_inputs.onSelectMeetingReferences)
                     m_inputs.onSelectMeetingReferences(anchor);
             },
         .onPickDepartureDate = [this](QWidget *anchor) { selectTravelDate(anchor); }},
        body);
    column->addWidget(typeFields);
    // A type's own fields stand apart from the common options below them: every type but the
    // regular one is followed by the gap, one the form has no fields for too.
    if (form.scheduleType() != -1)
        column->addSpacing(gap);
    column->addWidget(optionRow(s.calendarRepeat(), calendarEntryRepeatLabel(s, form),
                                QStringLiteral("calendar-entry-repeat"), [this](QWidget *anchor) { selectRepeat(anchor); },
                                body));
    column->addWidget(optionRow(s.calendarReminder(), calendarEntryReminderLabel(s, form),
                                QStringLiteral("calendar-entry-reminder"),
                                [this](QWidget *anchor) { selectReminder(anchor); }, body));
    // No other row reads this flag, so it is stored without a rebuild.
    auto *ai = new VexoSwitch({.value = form.isCreateAiSuggestion, .label = s.calendarAiDynamicSuggestion()},
                              [this](bool on) { m_inputs.form->isCreateAiSuggestion = on; });
    ai->setObjectName(QStringLiteral("calendar-entry-ai-suggestion"));
    auto *aiRow = labelledRow(s.calendarAiDynamicSuggestion(), ai, body);
    column->addWidget(aiRow);
    auto *aiHint = new VexoText(s.calendarAiPrepHint(), {.variant = VexoTextVariant::caption,
                                                         .tone = VexoTextTone::secondary}, body);
    aiHint->setWordWrap(true);
    column->addWidget(aiHint);
    column->addWidget(textRow(s.calendarParticipants(), &CalendarEntryForm::participant,
                              QStringLiteral("calendar-entry-participants"), 1, body));
    // A name of blanks only counts as no place, and the row shows the hint instead.
    const QString place = form.locationName.trimmed();
    column->addWidget(optionRow(s.calendarLocation(), place.isEmpty() ? s.calendarLocationHint() : place,
                                QStringLiteral("calendar-entry-location"),
                                [this](QWidget *anchor) {
                                    if (m_inputs.onSelectLocation)
                                        m_inputs.onSelectLocation(anchor);
                                },
                                body));
    column->addWidget(textRow(s.calendarNotes(), &CalendarEntryForm::notes, QStringLiteral("calendar-entry-notes"), 3,
                              body));
    // The section is kept in a member because upload progress is passed to it directly, without a
    // rebuild.
    m_attachments = new CalendarEntryAttachmentSection({.items = form.attachments(),
                                                        .onPick = m_inputs.onPickAttachments,
                                                        .onRetry = m_inputs.onRetryAttachment,
                                                        .onRemove = m_inputs.onRemoveAttachment},
                                                       body);
    column->addWidget(m_attachments);
    // The button only reports the wish to cancel; the form keeps the edits made so far, and what
    // becomes of them is up to the caller.
    auto *cancel = new VexoButton(s.calendarCancelEdit(), [this] {
        if (m_inputs.onCancel)
            m_inputs.onCancel();
    }, {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::sm}, body);
    cancel->setObjectName(QStringLiteral("calendar-entry-cancel-edit"));
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    // Takes up the spare height in a tall window, so the rows stay together at the top.
    column->addStretch(1);
    m_scroll->setWidget(body);
    // Comes after setWidget, which turns the body's background fill on and would undo an earlier
    // call.
    makeScrollAreaSeeThrough(m_scroll);
    // The bar's range follows from the body's size and a value is held within that range: an
    // offset of 600 set while the range is still 0 would become 0. So the body gets its size
    // first.
    body->adjustSize();
    m_scroll->verticalScrollBar()->setValue(m_inputs.scrollOffset);
    // Connected after the offset is restored, so restoring it is not reported to the caller as a
    // scroll by the user.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_inputs.onScrolled)
            m_inputs.onScrolled(value);
    });
}

// Updates one attachment in place. Progress comes often, and a rebuild for each step would replace
// the fields while the user types in them.
void CalendarEntryFormView::showUploadProgress(quint64 id, double progress)
{
    if (m_attachments)
        m_attachments->showUploadProgress(id, progress);
}

QWidget *CalendarEntryFormView::optionRow(const QString &label, const QString &value, const QString &key,
                                          std::function<void(QWidget *anchor)> onPick, QWidget *parent)
{
    return new CalendarEntryOptionTile({.label = label, .value = value, .key = key, .onPressed = std::move(onPick)},
                                       parent);
}

// The member pointer names the form field for reading and for writing, so the text shown and the
// text stored cannot come from different fields. Typing asks for no rebuild.
QWidget *CalendarEntryFormView::textRow(const QString &label, QString CalendarEntryForm::*field, const QString &key,
                                        int rows, QWidget *parent)
{
    auto *text = new CalendarEntryFormTextField({.label = label,
                                                 .text = m_inputs.form->*field,
                                                 .maxLines = rows,
                                                 .onChanged = [this, field](const QString &changed) {
                                                     m_inputs.form->*field = changed;
                                                 }},
                                                parent);
    text->setObjectName(key);
    return text;
}

// Opens the time popover with the form's present values and stores the choice. The callers do not
// wait for the task; a QCoro task starts at once and carries on by itself.
QCoro::Task<void> CalendarEntryFormView::editScheduleTime(QWidget *anchor)
{
    // The view can be destroyed while the popover is open. After the wait, members may be touched
    // only once this pointer has been checked.
    QPointer<CalendarEntryFormView> self(this);
    CalendarEntryForm *form = m_inputs.form;
    auto picking = showCalendarEntryTimePopover(anchor, form->startTime(), form->endTime(), form->isAllDay(),
                                                m_inputs.today, m_inputs.firstWeekday);
    const std::optional<CalendarEntryTimeChoice> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    // Start, end and the whole-day flag are handed over together, so the form never holds a new
    // start beside an old end.
    form->setTimes(chosen->start, chosen->end, chosen->isAllDay);
    // The caller hears of the chosen times before the rebuild, so whatever it notes here can
    // already show in the new view.
    if (m_inputs.onTimesChosen)
        m_inputs.onTimesChosen();
    changed();
}

// Changes the departure day through the form, which is given the date alone; the popover opens on
// the day of the present start time.
QCoro::Task<void> CalendarEntryFormView::selectTravelDate(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    auto picking = showComposerDatePopover(anchor, m_inputs.form->startTime().date(),
                                           QStringLiteral("calendar-entry-travel-date-picker"), m_inputs.today,
                                           m_inputs.firstWeekday);
    const std::optional<QDate> day = co_await picking;
    // A day outside the bounds is dropped like a cancelled popover: 2020-01-01 is taken,
    // 2019-12-31 leaves the form as it was.
    if (!self || !day || *day < kFirstPickableDay || *day > kLastPickableDay)
        co_return;
    m_inputs.form->chooseTravelDate(*day);
    changed();
}

QCoro::Task<void> CalendarEntryFormView::selectRepeat(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    const S s = windowTexts(this);
    // The present choice goes in as a QVariant, like the values in the list, so the two can be
    // compared.
    auto picking = showCalendarEntryOptionPopover(anchor, QStringLiteral("calendar-entry-repeat"), optionList(s, calendarEntryRepeatOptions()),
                                                  QVariant::fromValue(m_inputs.form->repeatOption()), s.calendarRepeat());
    const std::optional<QVariant> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    // The value is read back as the type the list was made with; a QVariant that cannot be
    // converted would give a default value here without any error.
    m_inputs.form->setRepeatOption(chosen->value<CalendarEntryRepeat>());
    changed();
}

// Works like selectRepeat, with reminder values in the list and in the form.
QCoro::Task<void> CalendarEntryFormView::selectReminder(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    const S s = windowTexts(this);
    // The list and the title are translated before the wait, so a popover that is already open
    // keeps the language it was opened in.
    auto picking = showCalendarEntryOptionPopover(anchor, QStringLiteral("calendar-entry-reminder"), optionList(s, calendarEntryReminderOptions()),
                                                  QVariant::fromValue(m_inputs.form->reminderOption()), s.calendarReminder());
    const std::optional<QVariant> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    m_inputs.form->setReminderOption(chosen->value<CalendarEntryReminder>());
    changed();
}

QCoro::Task<void> CalendarEntryFormView::selectHeartRate(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    const S s = windowTexts(this);
    auto picking = showCalendarEntryOptionPopover(anchor, QStringLiteral("calendar-entry-heart-rate"), optionList(s, calendarEntryHeartRateOptions()),
                                                  QVariant::fromValue(m_inputs.form->heartRateZone), s.calendarHeartRateZone());
    const std::optional<QVariant> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    // The zone is kept as plain text in a public member, so it is assigned directly, unlike the
    // options that go through a setter of the form.
    m_inputs.form->heartRateZone = chosen->toString();
    changed();
}

// The options carry whole minutes, so the choice is read back as an int. The form gets it through
// chooseSportDuration and not as a plain field, and the row's label is made anew by the rebuild.
QCoro::Task<void> CalendarEntryFormView::selectSportDuration(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    const S s = windowTexts(this);
    auto picking = showCalendarEntryOptionPopover(anchor, QStringLiteral("calendar-entry-sport-duration"), optionList(s, calendarEntrySportDurationOptions()),
                                                  QVariant::fromValue(m_inputs.form->sportDurationMinutes()), s.calendarExerciseDuration());
    const std::optional<QVariant> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    m_inputs.form->chooseSportDuration(chosen->toInt());
    changed();
}

// Asks the caller to build the view again from the form. That may replace this very view, so each
// caller in this class makes it the last step and touches no member afterwards.
void CalendarEntryFormView::changed()
{
    if (m_inputs.onRebuild)
        m_inputs.onRebuild();
}

} // namespace vexo
