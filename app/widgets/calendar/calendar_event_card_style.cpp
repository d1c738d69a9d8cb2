/*
 * Turns a schedule, its resolved event state and two clock flags into a finished set of colours,
 * label and text effects. The overload taking a widget only looks up that widget's colours and
 * texts, then hands over to the one that decides. There the display status is settled first, the
 * label and spoken status follow from it, and the colours come last, with a running schedule
 * leaving early. The result is a plain value that can be compared, so callers may store it and
 * draw from it later.
 */
#include "widgets/calendar/calendar_event_card_style.h"

#include "models/calendar_event_state.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

namespace vexo {

CalendarEventCardStyle CalendarEventCardStyle::resolve(const QWidget *context, bool current, bool past,
                                                       const CalendarSchedule &schedule)
{
    return resolve(vexo(context), windowTexts(context), current, past, schedule);
}

CalendarEventCardStyle CalendarEventCardStyle::resolve(const VexoColors &colors, const S &texts, bool current,
                                                       bool past, const CalendarSchedule &schedule)
{
    const CalendarEventResolvedState state = resolveCalendarEventState(schedule);
    // This local copy is rewritten for conflicts, and everything below reads it rather than
    // state.displayStatus.
    CalendarEventDisplayStatus status = state.displayStatus;
    // A conflict looks like its answer.
    if (status == CalendarEventDisplayStatus::conflict) {
        // Any answer other than declined or unanswered falls through to accepted. After this block
        // the status is never conflict, so the conflict cases in the switches below only keep them
        // exhaustive.
        if (state.attendance == CalendarAttendanceResponse::declined)
            status = CalendarEventDisplayStatus::declined;
        else if (state.attendance == CalendarAttendanceResponse::unanswered)
            status = CalendarEventDisplayStatus::unanswered;
        else
            status = CalendarEventDisplayStatus::accepted;
    }
    // A missing or blank answer, such as two spaces, counts as no answer text.
    const bool hasAnswerText = schedule.rsvpStatus && !schedule.rsvpStatus->trimmed().isEmpty();
    const bool canceled = status == CalendarEventDisplayStatus::canceled;

    CalendarEventCardStyle style;
    style.m_accent = colors.actionAccent;
    switch (status) {
    case CalendarEventDisplayStatus::canceled:
        style.m_statusLabel = texts.calendarStatusCancelled();
        break;
    case CalendarEventDisplayStatus::declined:
        style.m_statusLabel = texts.calendarEventDeclined();
        break;
    case CalendarEventDisplayStatus::accepted:
        // Accepted is labelled only when the schedule carries answer text. A conflict that was
        // mapped to accepted without such text keeps the accepted colours but gets no label.
        if (hasAnswerText)
            style.m_statusLabel = texts.calendarEventAccepted();
        break;
    case CalendarEventDisplayStatus::unanswered:
        style.m_statusLabel = texts.calendarEventUnanswered();
        break;
    case CalendarEventDisplayStatus::normal:
    case CalendarEventDisplayStatus::conflict:
        break;
    }
    // The spoken status is narrower than the label: an unanswered schedule without answer text
    // shows its label, yet nothing is added to the spoken title. A cancellation is spoken either
    // way.
    if ((hasAnswerText || canceled) && style.m_statusLabel)
        style.m_spokenStatus = *style.m_statusLabel;

    // A running schedule takes the accent look whatever its status and returns before the status
    // colours and the past fade. Only a cancelled one is struck through here; the raw status
    // tested below plays no part.
    if (current) {
        style.m_background = colors.actionAccent;
        style.m_text = colors.textInverse;
        style.m_secondaryText = colors.textInverse.withAlpha(0.85);
        style.m_border = colors.actionAccent;
        style.m_struckThrough = canceled;
        style.m_unanswered = false;
        style.m_opacity = 1;
        return style;
    }

    // The raw status can strike the title through on its own: an accepted schedule with status 2
    // keeps the accepted colours and is struck. The cancelled case is struck regardless.
    const bool statusStruck = schedule.status == 2;
    switch (status) {
    case CalendarEventDisplayStatus::canceled:
        style.m_background = colors.backgroundSubtle;
        style.m_text = colors.textDisabled;
        style.m_struckThrough = true;
        break;
    case CalendarEventDisplayStatus::declined:
        style.m_background = colors.backgroundSubtle;
        style.m_text = colors.textDisabled;
        style.m_struckThrough = statusStruck;
        break;
    case CalendarEventDisplayStatus::unanswered:
        style.m_background = colors.backgroundSurface;
        style.m_text = colors.actionAccent;
        style.m_struckThrough = statusStruck;
        style.m_unanswered = true;
        break;
    case CalendarEventDisplayStatus::accepted:
        style.m_background = colors.actionAccentSoft;
        style.m_text = colors.textPrimary;
        style.m_struckThrough = statusStruck;
        break;
    case CalendarEventDisplayStatus::normal:
    case CalendarEventDisplayStatus::conflict:
        style.m_background = colors.backgroundSurface;
        style.m_text = colors.textPrimary;
        style.m_struckThrough = statusStruck;
        break;
    }
    style.m_border = colors.borderDefault;
    // Derived from the text colour, so it has to come after the switch that sets it.
    style.m_secondaryText = style.m_text.withAlpha(0.72);
    style.m_opacity = past ? 0.5 : 1;
    return style;
}

QString CalendarEventCardStyle::semanticLabel(const QString &title) const
{
    // Returning the bare title avoids a trailing separator when there is nothing to add.
    if (m_spokenStatus.isEmpty())
        return title;
    return title + QChar(0xFF0C) + m_spokenStatus;
}

} // namespace vexo
