/*
 * Builds the column of input rows for one schedule type and passes edits and picks back to the
 * owner through callbacks. The constructor does all the work: it switches on the schedule type and
 * adds text fields through addText and picker rows through addPick, in the order they appear on
 * screen. The inputs are kept for the widget's lifetime because the callbacks of the child rows
 * read them later through this. Nothing refreshes the rows afterwards, so showing another type or
 * new picked values takes a new widget.
 */
#include "widgets/calendar/calendar_entry_schedule_type_fields.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_entry_form_text_field.h"
#include "widgets/calendar/calendar_entry_option_tile.h"

#include <QVBoxLayout>

namespace vexo {

namespace {

// Pick callbacks are optional. Calling an empty std::function throws std::bad_function_call, so a
// row whose callback was not set simply ignores the press.
void typeFieldPick(const std::function<void(QWidget *anchor)> &onPick, QWidget *anchor)
{
    if (onPick)
        onPick(anchor);
}

} // namespace

CalendarEntryScheduleTypeFields::CalendarEntryScheduleTypeFields(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    // Spacing and texts are looked up from the parent when there is one, and from this widget only
    // when it stands alone.
    const QWidget *scope = parent ? parent : this;
    const S s = windowTexts(scope);
    // The layout has to be installed before the switch, because addText and addPick reach it
    // through layout().
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(vexoSpace(scope).stackRelated()));
    switch (m_inputs.scheduleType) {
    case 1:
        // A count of 3 shows the selected-count text for 3, while zero or a negative count shows
        // the prompt to select.
        addPick(s.calendarMeetingMinutes(),
                m_inputs.linkedMeetingCount > 0 ? s.calendarSelectedCount(m_inputs.linkedMeetingCount)
                                                : s.calendarPleaseSelect(),
                QStringLiteral("calendar-entry-meeting-summary"), m_inputs.onPickMeetingNotes);
        addText(CalendarEntryTypeText::meetingUrl, s.calendarMeetingLink(), QStringLiteral("calendar-entry-meeting-url"));
        break;
    case 2:
        addPick(s.calendarExerciseDuration(), m_inputs.sportDurationText, QStringLiteral("calendar-entry-sport-duration"),
                m_inputs.onPickSportDuration);
        addPick(s.calendarHeartRateZone(), m_inputs.heartRateText, QStringLiteral("calendar-entry-heart-rate"),
                m_inputs.onPickHeartRate);
        break;
    case 3:
        addText(CalendarEntryTypeText::cinema, s.calendarCinemaInfo(), QStringLiteral("calendar-entry-cinema"));
        addText(CalendarEntryTypeText::movieSeat, s.calendarSeatNumber(), QStringLiteral("calendar-entry-movie-seat"));
        break;
    case 4:
    case 5: {
        // Types 4 and 5 share the frame of number, gap and departure date. This flag picks the
        // keys and the rows that differ: 4 takes the flight rows, 5 the train rows.
        const bool flight = m_inputs.scheduleType == 4;
        if (flight)
            addText(CalendarEntryTypeText::flightNumber, s.calendarFlightNumber(),
                    QStringLiteral("calendar-entry-flight-number"), true);
        else
            addText(CalendarEntryTypeText::trainNumber, s.calendarTrainNumber(),
                    QStringLiteral("calendar-entry-train-number"), true);
        // The journey's number stands apart from the date and the seats below it.
        column->addSpacing(rounded(vexoSpace(scope).stackRelated()));
        // The tile is a child of this widget, so its callback can read m_inputs through this: the
        // tile is destroyed along with its parent.
        column->addWidget(new CalendarEntryDateTimeTile(
            {.label = s.calendarDepartureDate(),
             .value = m_inputs.departureDateText,
             .key = flight ? QStringLiteral("calendar-entry-flight-date") : QStringLiteral("calendar-entry-train-date"),
             .onPressed = [this](QWidget *anchor) { typeFieldPick(m_inputs.onPickDepartureDate, anchor); }},
            this));
        if (flight) {
            addText(CalendarEntryTypeText::flightSeat, s.calendarSeatNumber(), QStringLiteral("calendar-entry-flight-seat"));
            addText(CalendarEntryTypeText::boardingGate, s.calendarBoardingGate(),
                    QStringLiteral("calendar-entry-flight-gate"), true);
        } else {
            addText(CalendarEntryTypeText::departureStation, s.calendarDepartureStation(),
                    QStringLiteral("calendar-entry-train-departure"));
            addText(CalendarEntryTypeText::arrivalStation, s.calendarArrivalStation(),
                    QStringLiteral("calendar-entry-train-arrival"));
            addText(CalendarEntryTypeText::trainSeat, s.calendarSeatNumber(), QStringLiteral("calendar-entry-train-seat"));
            addText(CalendarEntryTypeText::ticketGate, s.calendarTicketGate(), QStringLiteral("calendar-entry-train-gate"));
        }
        break;
    }
    default:
        // Regular and unknown types have no fields of their own: no room is kept for them.
        setFixedHeight(0);
        // An explicitly hidden child stays hidden when its parent is shown, and a layout skips it,
        // so the spacing around it goes too. The zero height still holds if something shows the
        // widget later.
        hide();
        break;
    }
}

void CalendarEntryScheduleTypeFields::addText(CalendarEntryTypeText field, const QString &label, const QString &key,
                                              bool capitals)
{
    // A field missing from texts starts as an empty string, since QHash::value returns a default.
    // The callback captures the field by value and forwards each edit without writing it into
    // m_inputs.texts, so that hash keeps the initial values.
    auto *text = new CalendarEntryFormTextField({.label = label,
                                                 .text = m_inputs.texts.value(field),
                                                 .maxLines = 1,
                                                 .capitals = capitals,
                                                 .onChanged = [this, field](const QString &changed) {
                                                     if (m_inputs.onTextChanged)
                                                         m_inputs.onTextChanged(field, changed);
                                                 }},
                                                this);
    text->setObjectName(key);
    layout()->addWidget(text);
}

void CalendarEntryScheduleTypeFields::addPick(const QString &label, const QString &value, const QString &key,
                                              const std::function<void(QWidget *anchor)> &onPick)
{
    // The callback is copied into the tile's lambda because onPick is only a reference parameter
    // and the press comes long after this call returns.
    layout()->addWidget(new CalendarEntryOptionTile(
        {.label = label, .value = value, .key = key, .onPressed = [onPick](QWidget *anchor) { typeFieldPick(onPick, anchor); }},
        this));
}

} // namespace vexo
