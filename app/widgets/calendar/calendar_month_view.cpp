/*
 * Draws a month as six weeks of day cells under a weekday header, each cell holding up to two
 * schedule titles and a count of the rest. setState stores the inputs and calls rebuild, which
 * works out a look for each of the 42 days and replaces only the cells whose look has changed.
 * Titles and counts are child tap areas made in buildCell, while the day number, selection circle
 * and lunar line are painted by paintCell from current state. The two must agree on geometry,
 * which is why they share the height helpers. Cells and looks are parallel lists, indexed by grid
 * position.
 */
#include "widgets/calendar/calendar_month_view.h"

#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_event_card_style.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vexo {

namespace {

// Caps the titles in a cell; shownCount and overflowCount both use it so that titles and count add
// up. With five schedules, two are shown and three are counted.
constexpr int kMonthCellShownItems = 2;

} // namespace

int CalendarMonthCellContent::overflowCount() const
{
    if (summaryMode)
        return summary ? std::max<qint64>(0, summary->totalCount - summary->items.size()) : 0;
    return std::max<int>(0, int(schedules.size()) - kMonthCellShownItems);
}

// A day without a summary gives 0 in summary mode. Loops bounded by this count therefore never
// dereference an empty summary.
int CalendarMonthCellContent::shownCount() const
{
    if (summaryMode)
        return summary ? std::min<int>(kMonthCellShownItems, int(summary->items.size())) : 0;
    return std::min<int>(kMonthCellShownItems, int(schedules.size()));
}

QList<QDate> calendarMonthGridDays(const QDate &selectedDate, int firstWeekday)
{
    const QDate first(selectedDate.year(), selectedDate.month(), 1);
    // Steps back from the 1st to the nearest first weekday. 1 March 2025 is a Saturday, day 6, so
    // with Monday as 1 the offset is (6 + 7 - 1) % 7 = 5 and the grid starts on 24 February.
    // Adding 7 keeps the left side of the modulo from going negative.
    const QDate start = first.addDays(-((first.dayOfWeek() + 7 - firstWeekday) % 7));
    QList<QDate> days;
    // Always six full weeks, whatever the month's length, so the number of cells never changes
    // between months. The March 2025 grid above ends on 6 April.
    for (int i = 0; i < 42; ++i)
        days.append(start.addDays(i));
    return days;
}

QHash<QDate, QList<CalendarSchedule>> calendarSchedulesByDay(const CalendarAgenda &agenda)
{
    QHash<QDate, QList<CalendarSchedule>> byDay;
    // The daily list is read first, so its entries come ahead of the others on the same day and
    // are the first to get the two visible places. Days are local dates of the start time.
    for (const QList<CalendarSchedule> *list : {&agenda.dailyScheduleList, &agenda.scheduleList}) {
        for (const CalendarSchedule &schedule : *list)
            byDay[schedule.startTime.toLocalTime().date()].append(schedule);
    }
    return byDay;
}

// Convenience for a single day. It groups the agenda on every call, so a caller filling many cells
// should group once and use the other overload, as rebuild does.
CalendarMonthCellContent calendarMonthCellContent(const QDate &day, const CalendarAgenda &agenda,
                                                  const QList<CalendarMonthDaySummary> &monthDays)
{
    return calendarMonthCellContent(day, monthDays.isEmpty() ? calendarSchedulesByDay(agenda) : QHash<QDate, QList<CalendarSchedule>>{},
                                    monthDays);
}

CalendarMonthCellContent calendarMonthCellContent(const QDate &day,
                                                  const QHash<QDate, QList<CalendarSchedule>> &schedulesByDay,
                                                  const QList<CalendarMonthDaySummary> &monthDays)
{
    CalendarMonthCellContent content;
    // One summary anywhere in the list puts all days in summary mode. A day that has no summary
    // then stays empty rather than falling back to the agenda, and the first summary matching the
    // local date wins.
    if (!monthDays.isEmpty()) {
        content.summaryMode = true;
        for (const CalendarMonthDaySummary &summary : monthDays) {
            if (summary.date.toLocalTime().date() == day) {
                content.summary = summary;
                break;
            }
        }
        return content;
    }
    content.schedules = schedulesByDay.value(day);
    return content;
}

MonthCalendarView::MonthCalendarView(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("calendar-month-grid"));
    const auto space = vexoSpace(parent ? parent : this);
    auto *column = new QVBoxLayout(this); // owned by this
    const int gutter = rounded(space.pageGutter());
    column->setContentsMargins(gutter, rounded(space.stackRelated()), gutter, gutter);
    column->setSpacing(0);
    m_header = new CalendarTapArea(QStringLiteral("calendar-month-weekdays"), this);
    // The header is a tap area used only as a paint surface, so it gets the ordinary arrow cursor.
    m_header->setCursor(Qt::ArrowCursor);
    static_cast<CalendarTapArea *>(m_header)->setPainter(
        [this](QPainter &painter, const QRect &rect) { paintHeader(painter, rect); });
    column->addWidget(m_header);
    m_grid = new QGridLayout(); // owned by column
    m_grid->setSpacing(0);
    column->addLayout(m_grid, 1);
    for (int i = 0; i < 7; ++i)
        m_grid->setColumnStretch(i, 1);
    for (int i = 0; i < 6; ++i)
        m_grid->setRowStretch(i, 1);
    // Another theme or language changes every cell.
    followCalendarLook(this, [this] {
        // A look records neither theme nor language, so rebuild would judge the old cells
        // unchanged and keep them. Dropping cells and looks together forces new ones and keeps the
        // two lists the same length.
        retireCalendarAreas(m_cells);
        m_looks.clear();
        rebuild();
    });
}

void MonthCalendarView::setState(const QDateTime &selectedDate, const CalendarAgenda &agenda,
                                 const QList<CalendarMonthDaySummary> &monthDays, const QDateTime &now,
                                 bool showLunar, int firstWeekday)
{
    m_selected = selectedDate.toLocalTime().date();
    m_agenda = agenda;
    m_monthDays = monthDays;
    m_now = now;
    m_lunar = showLunar;
    m_firstWeekday = firstWeekday;
    rebuild();
}

void MonthCalendarView::rebuild()
{
    // The date is invalid until the first setState, and a theme or language change can call this
    // before then.
    if (!m_selected.isValid())
        return;
    const auto space = vexoSpace(this);
    const QFontMetrics headerMetrics(calendarFont(vexoType(this).uiLabel(), 500));
    m_header->setFixedHeight(headerMetrics.height() + 2 * rounded(space.stackRelated()));
    m_header->update();
    m_days = calendarMonthGridDays(m_selected, m_firstWeekday);
    // Grouped once for the whole grid instead of once per cell, and not at all when summaries will
    // supply the content.
    const QHash<QDate, QList<CalendarSchedule>> byDay = m_monthDays.isEmpty() ? calendarSchedulesByDay(m_agenda)
                                                                              : QHash<QDate, QList<CalendarSchedule>>{};
    // A kept cell draws only its day's circle from the state: the days that lose or gain the
    // selection repaint, the others stay as drawn.
    const QDate wasSelected = std::exchange(m_drawnSelected, m_selected);
    for (int i = 0; i < m_days.size(); ++i) {
        CellLook look = lookOf(m_days.at(i), byDay);
        // Compared by position: the cell stays only if the same place still shows the same day
        // with equal content. Moving to a month with another grid start therefore replaces the
        // cells.
        if (i < m_cells.size() && m_looks.at(i) == look) {
            const QDate &day = m_days.at(i);
            // When the selection moves from the 10th to the 12th of one month, only these two
            // cells repaint and no widget is rebuilt.
            if (wasSelected != m_selected && (day == wasSelected || day == m_selected))
                m_cells.at(i)->update();
            continue;
        }
        CalendarTapArea *cell = buildCell(look);
        // Positions are appended on the first run and after a look change; later runs replace in
        // place, so m_cells and m_looks stay aligned.
        if (i < m_cells.size()) {
            QList<CalendarTapArea *> old{m_cells.at(i)};
            retireCalendarAreas(old);
            m_cells[i] = cell;
            m_looks[i] = std::move(look);
        } else {
            m_cells.append(cell);
            m_looks.append(std::move(look));
        }
        // Index 16 lands in row 2, column 2.
        m_grid->addWidget(cell, i / 7, i % 7);
        // Qt does not show a child added to an already visible parent by itself. Before the first
        // show, the parent's own show takes care of it.
        if (isVisible())
            cell->show();
    }
}

// Collects what buildCell fixes into a cell. Anything new that buildCell depends on must be added
// here as well, or kept cells will go on showing the old value.
MonthCalendarView::CellLook MonthCalendarView::lookOf(const QDate &day,
                                                     const QHash<QDate, QList<CalendarSchedule>> &schedulesByDay) const
{
    CellLook look;
    look.day = day;
    look.inMonth = day.year() == m_selected.year() && day.month() == m_selected.month();
    look.lunar = m_lunar;
    look.content = calendarMonthCellContent(day, schedulesByDay, m_monthDays);
    if (!look.content.summaryMode) {
        // Stores whether each shown schedule has ended instead of the clock itself, so a passing
        // minute does not rebuild cells. A schedule ending at 10:00 changes its cell once, at the
        // first state whose time is after 10:00.
        for (int i = 0; i < look.content.shownCount(); ++i)
            look.past.append(look.content.schedules.at(i).endTime < m_now);
    }
    return look;
}

void MonthCalendarView::paintHeader(QPainter &painter, const QRect &rect) const
{
    const QStringList labels = calendarWeekdayHeaderLabels(calendarTextContext(this), m_firstWeekday);
    const QFont font = calendarFont(vexoType(this).uiLabel(), 500);
    painter.setFont(font);
    painter.setPen(vexo(this).textTertiary.toQColor());
    const double width = rect.width() / 7.0;
    for (int i = 0; i < labels.size(); ++i) {
        // Columns run from the start edge: right to left in a right-to-left window.
        const int column = isRightToLeft() ? 6 - i : i;
        // Positions are computed from the fractional width so that rounding does not add up. At a
        // width of 500, column 6 starts at 428, where whole columns of 71 would put it at 426.
        const QRect box(int(rect.left() + column * width), rect.top(), int(width), rect.height());
        painter.drawText(box, Qt::AlignCenter, QFontMetrics(font).elidedText(labels.at(i), Qt::ElideRight, box.width()));
    }
}

// Height of what paintCell draws above the titles, not counting the top margin. With an icon size
// of 16, a tight gap of 4 and a lunar line of 14, it is 20 + 8 + 14 = 42. A change to the layout
// in paintCell has to be matched here, or titles will overlap the lunar line.
int MonthCalendarView::cellHeaderHeight() const
{
    const auto space = vexoSpace(this);
    int height = rounded(vexoIconSize(this).inlineSize() + space.inlineTight());
    // The lunar line, and a gap under it before the first schedule.
    if (m_lunar)
        height += 2 * rounded(space.inlineTight()) + lunarLineHeight();
    return height;
}

int MonthCalendarView::lunarLineHeight() const
{
    // The Chinese face that draws the labels stands taller than the interface font's own line.
    const QFontMetrics metrics(calendarFont(vexoType(this).supportingMicro(), 500));
    return std::max(metrics.height(), metrics.boundingRect(QStringLiteral("廿十初月")).height());
}

CalendarTapArea *MonthCalendarView::buildCell(const CellLook &look)
{
    const QDate day = look.day;
    auto *cell = new CalendarTapArea(QStringLiteral("calendar-month-day-") + pickerDateKey(day), this);
    cell->setPainter([this, day](QPainter &painter, const QRect &rect) { paintCell(painter, rect, day); });
    // The day is captured by value because the look passed in does not outlive this call. The
    // callback receives local midnight of that day.
    cell->setOnTap([this, day] {
        if (m_callbacks.onChooseDate)
            m_callbacks.onChooseDate(QDateTime(day, QTime(0, 0)));
    });
    cell->setAccessibleName(formatCalendarAccessibilityDateLabel(calendarTextContext(this), QDateTime(day, QTime(0, 0))));
    cell->setMinimumSize(0, 0);
    // Ignored size hints and a zero minimum keep a long title or a busy day from stretching its
    // column or row; the equal stretch factors alone divide the space.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    cell->setDrawOpacity(look.inMonth ? 1.0 : 0.4);

    const auto space = vexoSpace(this);
    const int tight = rounded(space.inlineTight());
    auto *column = new QVBoxLayout(cell); // owned by the cell
    // The top margin keeps the child titles clear of the number and lunar line painted on the cell
    // itself.
    column->setContentsMargins(tight, tight + cellHeaderHeight(), tight, tight);
    column->setSpacing(tight);
    const CalendarMonthCellContent &content = look.content;
    const int shown = content.shownCount();
    if (shown > 0)
        column->addSpacing(0); // the gap above the items is the layout's spacing
    const S s = windowTexts(this);
    for (int i = 0; i < shown; ++i) {
        if (content.summaryMode) {
            // Copied so that the tap handler holds its own item after the look is gone.
            const CalendarMonthDayItem item = content.summary->items.at(i);
            column->addWidget(buildItemLabel(QStringLiteral("calendar-month-event-") + item.scheduleId, item.title, day,
                                             cell, [this, day, item] {
                                                 if (m_callbacks.onOpenSummaryItem)
                                                     m_callbacks.onOpenSummaryItem(QDateTime(day, QTime(0, 0)), item);
                                             },
                                             nullptr));
        } else {
            // The handler captures its own copy. The pointer passed at the end is read only while
            // buildItemLabel runs and is not kept.
            const CalendarSchedule schedule = content.schedules.at(i);
            column->addWidget(buildItemLabel(QStringLiteral("calendar-month-event-") + schedule.scheduleId,
                                             calendarScheduleDisplayTitle(s, schedule.title), day, cell,
                                             [this, schedule] {
                                                 if (m_callbacks.onOpenEvent)
                                                     m_callbacks.onOpenEvent(schedule);
                                             },
                                             &schedule));
        }
    }
    const int overflow = content.overflowCount();
    if (overflow > 0 && shown > 0) {
        auto *more = new CalendarTapArea(QStringLiteral("calendar-month-overflow-") + pickerDateKey(day), cell);
        const QString text = QStringLiteral("+") + QString::number(overflow);
        const QFont font = calendarFont(vexoType(this).supportingMicro(), 500);
        // QFont::pixelSize is -1 for a font sized in points, hence the fixed fallback of 12. A 10
        // pixel font gives the same height.
        more->setFixedHeight(int(std::ceil(font.pixelSize() > 0 ? font.pixelSize() * 1.2 : 12)));
        more->setAccessibleName(text);
        more->setAccessibleDescription(QStringLiteral("button"));
        more->setPainter([this, overflow, font](QPainter &painter, const QRect &rect) {
            painter.setFont(font);
            painter.setPen(vexo(this).textTertiary.toQColor());
            painter.drawText(rect, Qt::AlignCenter, calendarHiddenCountLabel(overflow));
        });
        // The count opens the day through onOpenDay, whereas a tap on the cell around it reports
        // onChooseDate.
        more->setOnTap([this, day] {
            if (m_callbacks.onOpenDay)
                m_callbacks.onOpenDay(QDateTime(day, QTime(0, 0)));
        });
        column->addWidget(more);
    }
    // Takes up the spare height so that the titles stay at the top of the cell.
    column->addStretch(1);
    return cell;
}

// Builds one title row. With a schedule, colours, strike-through and fading are resolved here and
// captured by the painter; with null, as for summary items, the row has no style and uses the
// plain colours current when it is painted.
QWidget *MonthCalendarView::buildItemLabel(const QString &key, const QString &title, const QDate &day, QWidget *cell,
                                           std::function<void()> onTap, const CalendarSchedule *schedule)
{
    Q_UNUSED(day);
    auto *label = new CalendarTapArea(key, cell);
    const QFont font = calendarFont(vexoType(this).supportingMicro(), 500);
    // The extra 2 pixels make room for the 1 pixel inset above and below the text in the painter.
    // A 10 pixel font gives 12 + 2 = 14.
    label->setFixedHeight(int(std::ceil((font.pixelSize() > 0 ? font.pixelSize() : 10) * 1.2)) + 2);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setToolTip(title);
    label->setAccessibleName(title);
    std::optional<CalendarEventCardStyle> style;
    if (schedule) {
        // The current flag is always false here, so a running schedule does not get the accent
        // look in the month grid. One that has ended is faded through the opacity set below.
        style = CalendarEventCardStyle::resolve(this, false, schedule->endTime < m_now, *schedule);
        label->setDrawOpacity(style->opacity());
    }
    label->setPainter([this, title, font, style](QPainter &painter, const QRect &rect) {
        const VexoColors &colors = vexo(this);
        fillCalendarRoundedRect(painter, rect, vexoShape(this).detail(),
                                style ? style->backgroundColor() : colors.actionAccentSoft);
        QFont shown = font;
        shown.setStrikeOut(style && style->struckThrough());
        painter.setFont(shown);
        painter.setPen((style ? style->textColor() : colors.textPrimary).toQColor());
        const int inset = rounded(vexoSpace(this).inlineTight());
        const QRect text = rect.adjusted(inset, 1, -inset, -1);
        // The title is shortened first and given its own direction afterwards, while leading
        // alignment follows the window's direction.
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                         calendarTextInItsOwnDirection(QFontMetrics(shown).elidedText(title, Qt::ElideRight, text.width()),
                                                       layoutDirection()));
    });
    label->setOnTap(std::move(onTap));
    return label;
}

// Reads m_selected and m_lunar at paint time instead of capturing them. That is why a change of
// selection needs only an update of the cell and is left out of its look.
void MonthCalendarView::paintCell(QPainter &painter, const QRect &rect, const QDate &day) const
{
    const VexoColors &colors = vexo(this);
    const auto space = vexoSpace(this);
    const auto &type = vexoType(this);
    const int tight = rounded(space.inlineTight());
    const int side = rounded(vexoIconSize(this).inlineSize() + space.inlineTight());
    const bool selected = day == m_selected;
    // The side matches the first part of cellHeaderHeight, and the offset from the top matches the
    // extra tight margin added in buildCell.
    const QRect circle(rect.center().x() - side / 2, rect.top() + tight, side, side);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.actionAccent.toQColor());
        painter.drawEllipse(QRectF(circle));
    }
    painter.setFont(calendarFont(type.supportingCaption(), selected ? 600 : 400));
    painter.setPen((selected ? colors.textInverse : colors.textPrimary).toQColor());
    painter.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
    if (!m_lunar)
        return;
    const QFont lunarFont = calendarFont(type.supportingMicro(), 500);
    painter.setFont(lunarFont);
    painter.setPen(colors.textDisabled.toQColor());
    // QRect::bottom is the last row inside the rectangle, hence the + 1. With a cell top of 0, a
    // gap of 4 and a side of 20, the circle covers rows 4 to 23 and the line starts at 28. A line
    // height of 14 and a last gap of 4 lead to 46, exactly the top margin set in buildCell.
    const QRect line(rect.left() + tight, circle.bottom() + 1 + tight, rect.width() - 2 * tight, lunarLineHeight());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                     QFontMetrics(lunarFont).elidedText(lunarLabel(day), Qt::ElideRight, line.width()));
}

void MonthCalendarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // paintCell draws no background of its own, so the canvas colour under the grid and in the
    // gutters comes from here.
    painter.fillRect(rect(), vexoScaffoldCanvasColor(this).toQColor());
}

} // namespace vexo
