/*
 * Builds the tappable card once, from a copy of its inputs. Under the heading goes either the
 * error text or the row of start, arrow and end, never both. The labels are worked out in the
 * constructor and not updated afterwards, while the painter and the tap handler stay with the tile
 * and run on each paint and tap.
 */
#include "widgets/calendar/schedule_time_tile.h"

#include "models/calendar_entry_form.h"
#include "theme/vexo_theme_scope.h"
#include "utils/format_calendar_localized.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

// Hours and minutes are zero-padded, so five past nine reads "09:05"; an invalid date-time gives
// an empty string.
QString ScheduleTimeTile::formatTime(const QDateTime &at) { return at.toString(QStringLiteral("HH:mm")); }

ScheduleTimeTile::ScheduleTimeTile(const QString &key, Inputs inputs, QWidget *parent) : CalendarTapArea(key, parent)
{
    const QWidget *scope = parent ? parent : this;
    const S s = windowTexts(scope);
    const CalendarTextContext context = calendarTextContext(scope);
    const auto space = vexoSpace(scope);
    setMinimumHeight(88);
    setAccessibleName(s.calendarScheduleTime());
    // The colour and the radius are looked up inside the painter, so each repaint uses the theme
    // of that moment.
    setPainter([this](QPainter &painter, const QRect &rect) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexo(this).backgroundSurface.toQColor());
        const double radius = vexoShape(this).containerCard();
        painter.drawRoundedRect(QRectF(rect), radius, radius);
    });
    // Only onPressed is moved out of inputs; the other fields are still read further down. An
    // empty callback makes the tap do nothing.
    setOnTap([this, onPressed = std::move(inputs.onPressed)] {
        if (onPressed)
            onPressed(this);
    });
    auto *column = new QVBoxLayout(this); // owned by this
    const int sides = rounded(space.insetCard());
    const int ends = rounded(space.insetControl());
    column->setContentsMargins(sides, ends, sides, ends);
    column->setSpacing(rounded(space.stackRelated()));
    auto *heading = new QHBoxLayout(); // owned by column
    heading->setSpacing(ends);
    auto *clock = new VexoIcon(QStringLiteral("assets/icons/vexo/memory-clock.svg"), this);
    clock->setSize(14);
    heading->addWidget(clock);
    heading->addWidget(new VexoText(s.calendarScheduleTime(), {.variant = VexoTextVariant::bodyLarge}, this), 1);
    column->addLayout(heading);
    // The return skips the whole range row, so the start and end labels do not exist in this
    // state. The tap handler is already set above and still works.
    if (inputs.errorText) {
        auto *error = new VexoText(*inputs.errorText,
                                   {.variant = VexoTextVariant::caption, .tone = VexoTextTone::danger}, this);
        error->setObjectName(QStringLiteral("calendar-entry-time-error"));
        error->setWordWrap(true);
        error->setContentsMargins(36, 0, 0, 0);
        column->addWidget(error);
        return;
    }
    const QDateTime today(inputs.today, QTime(0, 0));
    // Builds one end of the range; slot goes into the object names, so "start" gives
    // calendar-entry-start-time and calendar-entry-start-date. An all-day entry gets no time
    // label. The lambda captures by reference and must not outlive the constructor.
    const auto value = [&](const QDateTime &at, const QString &slot) {
        auto *cell = new QVBoxLayout(); // owned by the row
        cell->setSpacing(rounded(space.inlineTight()));
        if (!inputs.isAllDay) {
            auto *time = new VexoText(formatTime(at),
                                      {.variant = VexoTextVariant::bodyLarge, .weight = VexoTextWeight::semibold}, this);
            time->setObjectName(QStringLiteral("calendar-entry-%1-time").arg(slot));
            cell->addWidget(time);
        }
        auto *date = new VexoText(formatCalendarComposerDateOption(context, at, today),
                                  {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .maxLines = 1,
                                   .ellipsis = true},
                                  this);
        date->setObjectName(QStringLiteral("calendar-entry-%1-date").arg(slot));
        cell->addWidget(date);
        return cell;
    };
    auto *range = new QHBoxLayout(); // owned by column
    range->setSpacing(rounded(space.stackRelated()));
    // Both ends take the same stretch of 1, which shares the leftover width evenly around the
    // arrow.
    range->addLayout(value(inputs.start, QStringLiteral("start")), 1);
    auto *arrow = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), this);
    arrow->setObjectName(QStringLiteral("calendar-entry-time-range-arrow"));
    arrow->setSize(16);
    arrow->setMatchTextDirection(true);
    range->addWidget(arrow);
    // An all-day range ends on its last day, not at the midnight after it.
    const CalendarEntryTimeChoice times{inputs.start, inputs.end, inputs.isAllDay};
    // Midnight is only a filler for an all-day end, as value() then shows the date alone.
    range->addLayout(value(inputs.isAllDay ? QDateTime(times.lastDay(), QTime(0, 0)) : inputs.end, QStringLiteral("end")),
                     1);
    column->addLayout(range);
}

} // namespace vexo
