/*
 * Builds one chip per all-day schedule, in list order, and hands each the same open callback. The
 * set of chips is fixed at construction; later only the gaps change, with the theme.
 */
#include "widgets/calendar/calendar_day_all_day_strip.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/calendar/calendar_all_day_event_chip.h"

#include <QVBoxLayout>

namespace vexo {

CalendarDayAllDayStrip::CalendarDayAllDayStrip(const QList<CalendarSchedule> &schedules,
                                               std::function<void(const CalendarSchedule &)> onOpenSchedule,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-day-all-day-strip"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const CalendarSchedule &schedule : schedules) {
        auto *chip = new CalendarAllDayEventChip(schedule, onOpenSchedule, std::nullopt, this);
        layout->addWidget(chip);
        m_chips.append(chip);
    }
    auto applyGap = [this, layout] {
        const int gap = int(std::lround(vexoSpace(this).inlineTight()));
        layout->setSpacing(gap);
        // Layout spacing falls only between chips, so the bottom margin adds the last one: three
        // chips with a gap of 4 take 12 in gaps.
        layout->setContentsMargins(0, 0, 0, gap); // the last chip's gap too
    };
    VexoThemeScope::follow(this, applyGap);
    applyGap();
}

} // namespace vexo
