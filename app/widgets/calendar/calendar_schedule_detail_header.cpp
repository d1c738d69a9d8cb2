/*
 * Builds the top part of a schedule's detail: a wrapping title above a two-column grid of labels
 * and values. The constructor first creates the rows from the schedule's data, leaving out room
 * and attendees when there is nothing to show, and leaves the title and labels blank. A
 * window-text callback then fills in the words that depend on the language. The two free functions
 * choose the room and attendee texts.
 */
#include "widgets/calendar/calendar_schedule_detail_header.h"

#include "models/calendar_entry_form.h"
#include "theme/vexo_theme_scope.h"
#include "utils/calendar_entry_option_label.h"
#include "utils/display_format.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace vexo {

QString calendarScheduleDetailLocationText(const CalendarSchedule &schedule)
{
    // The first non-empty source wins. Only the auxiliary info is trimmed here, so the header
    // trims the result again before deciding on a row.
    if (const QString place = schedule.locationInfo.displayText(); !place.isEmpty())
        return place;
    if (!schedule.locationText.isEmpty())
        return schedule.locationText;
    return schedule.auxiliaryInfo.trimmed();
}

std::optional<QString> calendarScheduleDetailAttendeesText(const CalendarSchedule &schedule)
{
    // The participant text is only a fallback for an empty list and is never mixed with listed
    // attendees.
    if (schedule.attendeeList.isEmpty()) {
        const QString participant = schedule.participant.trimmed();
        return participant.isEmpty() ? std::nullopt : std::optional(participant);
    }
    QStringList names;
    for (const CalendarAttendee &attendee : schedule.attendeeList) {
        const QString name = attendee.name.trimmed();
        // A blank name falls back to the email, and an attendee with neither is skipped. "Ann "
        // followed by a nameless attendee gives "Ann、" and that attendee's email.
        const QString shown = name.isEmpty() ? attendee.email.trimmed() : name;
        if (!shown.isEmpty())
            names.append(shown);
    }
    return names.join(QStringLiteral("、"));
}

CalendarEntryScheduleDetailHeader::CalendarEntryScheduleDetailHeader(const CalendarSchedule &schedule,
                                                                     const QString &timeText, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-schedule-header"));
    const QWidget *scope = parent ? parent : this;
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new VexoText(QString(), {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold}, this);
    title->setObjectName(QStringLiteral("calendar-schedule-title"));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);

    auto *rows = new QGridLayout(); // owned by column
    rows->setContentsMargins(0, 0, 0, 0);
    // Values start at the label column's 68 px; a longer label widens the column and keeps a gap
    // before its value instead of running into it.
    const int gap = rounded(vexoSpace(scope).stackRelated());
    rows->setHorizontalSpacing(gap);
    rows->setVerticalSpacing(4);
    // The gap is taken off because the grid adds it again before the values: with a shell width of
    // 68 and a gap of 8, the column is at least 60 wide and values start at 68.
    rows->setColumnMinimumWidth(0, rounded(vexoGeometry(scope).navigationShell()) - gap);
    rows->setColumnStretch(1, 1);
    // Appends one row and returns its label, still blank, for the text callback to fill. Rows
    // appear in the order of the calls.
    const auto addRow = [&](const QString &value) {
        auto *label = new VexoText(QString(), {.variant = VexoTextVariant::label, .tone = VexoTextTone::tertiary}, this);
        auto *text = new VexoText(value, {.variant = VexoTextVariant::label, .tone = VexoTextTone::secondary}, this);
        text->setWordWrap(true);
        const int at = rows->rowCount();
        label->setMinimumHeight(24);
        text->setMinimumHeight(24);
        // Top alignment keeps the label beside the first line when the value wraps.
        rows->addWidget(label, at, 0, Qt::AlignTop);
        rows->addWidget(text, at, 1);
        return label;
    };
    VexoText *timeLabel = addRow(timeText);
    const QString room = calendarScheduleDetailLocationText(schedule).trimmed();
    VexoText *roomLabel = room.isEmpty() ? nullptr : addRow(room);
    const std::optional<QString> attendees = calendarScheduleDetailAttendeesText(schedule);
    VexoText *attendeesLabel = attendees ? addRow(*attendees) : nullptr;
    // What the user entered for the schedule's own type (a flight's number, seat and gate).
    struct FactRow
    {
        CalendarScheduleTypeFact fact;
        VexoText *label;
        VexoText *value;
    };
    QList<FactRow> facts;
    for (const CalendarScheduleTypeFact &fact : calendarScheduleTypeFacts(schedule.type, schedule.data)) {
        VexoText *label = addRow(fact.value);
        // addRow returns only the label, so the value is fetched from the last row's second
        // column. This must happen before another row is added.
        auto *value = qobject_cast<VexoText *>(rows->itemAtPosition(rows->rowCount() - 1, 1)->widget());
        value->setObjectName(QStringLiteral("calendar-schedule-fact-%1").arg(int(fact.fact)));
        facts.append({fact, label, value});
    }
    column->addLayout(rows);
    column->addSpacing(4);

    const QString rawTitle = schedule.title;
    // Captures by copy, since the constructor's locals are gone when the callback runs later. The
    // widgets it points to are children of this.
    bindWindowTexts(this, [=](const S &s) {
        title->setText(calendarScheduleDisplayTitle(s, rawTitle));
        timeLabel->setText(s.calendarDetailTimeLabel());
        if (roomLabel)
            roomLabel->setText(s.calendarDetailRoomLabel());
        if (attendeesLabel)
            attendeesLabel->setText(s.calendarDetailAttendeesLabel());
        for (const FactRow &row : facts) {
            row.label->setText(calendarScheduleFactLabel(s, row.fact.fact));
            // Only these two kinds have values worded by language; the others keep the raw value
            // that addRow set. A duration that is not a number becomes 0 through toInt.
            if (row.fact.fact == CalendarScheduleFact::exerciseDuration)
                row.value->setText(calendarSportDurationLabel(s, row.fact.value.toInt()));
            else if (row.fact.fact == CalendarScheduleFact::heartRateZone)
                row.value->setText(calendarHeartRateLabel(s, row.fact.value));
        }
    });
}

} // namespace vexo
