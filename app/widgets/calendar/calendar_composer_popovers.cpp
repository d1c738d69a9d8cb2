/*
 * Builds the composer's popovers for choosing from a list, linking meetings, and picking a time or
 * a date, and returns the choice as a coroutine result. Each show function finds the overlay
 * window of its anchor, fills a panel, hands it to a layer together with a placement function, and
 * then waits on that layer. A tap on a row or day ends the wait by passing its value to
 * layer->finish(). The meeting list differs: it collects ids in a shared list, and finish() merely
 * confirms them. An empty result means that the popover closed without a value or had no window to
 * open in.
 */
#include "widgets/calendar/calendar_composer_popovers.h"

#include "models/calendar_entry_form.h"
#include "theme/vexo_theme_scope.h"
#include "utils/format_calendar_localized.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_entry_field_popover.h"
#include "widgets/calendar/calendar_period_picker_card.h"
#include "widgets/calendar/calendar_popover_layer.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vexo {

namespace {

// Serves both as the gap between anchor and popover and as the least distance kept from the
// window's edges.
constexpr int kComposerPopoverEdge = 8;

using ComposerPopoverLayer = CalendarPopoverLayer;
using ComposerPopoverPanel = CalendarPopoverPanel;

// Binds the alignment into a function of anchor, panel and window sizes, so that the layer can
// work out the position again whenever it places the panel.
CalendarPopoverPlacement composerPlacement(bool alignRight)
{
    return [alignRight](const QRect &anchor, QSize panel, QSize window) {
        return calendarComposerPopoverPosition(anchor, panel, window, alignRight);
    };
}

// One pressable row of a list: label, selected look, and the value it closes with.
class ComposerRow : public QWidget
{
public:
    // Tone and weight are fixed here, so a row does not follow a later change of selection. The
    // lists that use it close on a tap and have no need for that.
    ComposerRow(const QString &label, bool selected, bool topBorder, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_selected(selected), m_topBorder(topBorder), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        auto *row = new QHBoxLayout(this); // owned by this
        const int inset = rounded(vexoSpace(parent).insetControl());
        row->setContentsMargins(inset, 4, inset, 4);
        auto *text = new VexoText(label,
                                  {.variant = VexoTextVariant::body,
                                   .tone = selected ? VexoTextTone::accent : VexoTextTone::primary,
                                   .weight = selected ? VexoTextWeight::medium : VexoTextWeight::regular},
                                  this);
        text->setObjectName(QStringLiteral("calendar-composer-option-label"));
        row->addWidget(text, 1);
        // Repeats the state as a dynamic property, which can be read from outside although this
        // class is local to the file.
        setProperty("selected", selected);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &c = vexo(this);
        QPainter painter(this);
        if (m_selected)
            painter.fillRect(rect(), c.actionAccentSoft.toQColor());
        // Painted after the selection fill, which would otherwise hide the line.
        if (m_topBorder)
            painter.fillRect(QRect(0, 0, width(), 1), c.borderDefault.toQColor());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // An opacity of 1.0 means no press effect, so none is created for rows that never called
        // setPressedOpacity().
        if (event->button() != Qt::LeftButton || m_pressedOpacity >= 1.0)
            return;
        auto *effect = new QGraphicsOpacityEffect(this); // owned by this through setGraphicsEffect
        effect->setOpacity(m_pressedOpacity);
        setGraphicsEffect(effect);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Passing null removes and deletes the effect, also when the release falls outside the
        // row. The tap callback runs last because it may close the popover that holds this row.
        setGraphicsEffect(nullptr);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

public:
    // Drawn at this opacity while the button is held.
    void setPressedOpacity(double opacity) { m_pressedOpacity = opacity; }

private:
    bool m_selected;
    bool m_topBorder;
    std::function<void()> m_onTap;
    double m_pressedOpacity = 1.0;
};

QRect composerAnchorBox(QWidget *anchor, QWidget *window) { return calendarEntryPopoverPosition(window, anchor); }

// The awaited task sits in a local, so this coroutine's frame owns it until the result is in. The
// show functions hold theirs in the same way.
QCoro::Task<std::optional<QVariant>> runComposerLayer(ComposerPopoverLayer *layer)
{
    auto running = runCalendarPopoverLayer(layer);
    co_return co_await running;
}

} // namespace

// Places the popover below the anchor, or above it when the space below is too small. With an
// anchor at 700,100 of 80 by 30, a popover of 232 by 200 and a window of 800 by 600, right
// alignment gives x 548 and y 138. Left alignment would start at 700 and is pulled back to 560.
QPoint calendarComposerPopoverPosition(const QRect &anchor, QSize popover, QSize window, bool alignRight)
{
    const int w = popover.width();
    const int h = popover.height();
    int x = alignRight ? anchor.x() + anchor.width() - w : anchor.x();
    // The outer max wins over the min, so a popover wider than the window still starts at the left
    // edge margin and overflows on the right. The vertical limit below works the same way.
    x = std::max(kComposerPopoverEdge, std::min(x, window.width() - w - kComposerPopoverEdge));
    int y = anchor.y() + anchor.height() + kComposerPopoverEdge;
    // With the anchor at y 500 and 30 high, a popover of 200 would run from 538 to 738, past the
    // limit of 592 in a window of 600, so it goes to 292. If there is no room above either, the
    // limit that follows may push it over the anchor.
    if (y + h > window.height() - kComposerPopoverEdge)
        y = anchor.y() - h - kComposerPopoverEdge;
    y = std::max(kComposerPopoverEdge, std::min(y, window.height() - h - kComposerPopoverEdge));
    return {x, y};
}

// The arguments are taken by value because the coroutine outlives the call that started it. The
// anchor is a plain pointer and is used only before the wait.
QCoro::Task<std::optional<QVariant>> showComposerSingleSelectPopover(QWidget *anchor,
                                                                      QList<CalendarComposerOption> options,
                                                                      QVariant selected, QString semanticLabel,
                                                                      QString key, QString rowKey)
{
    // A null anchor, or one without an overlay root, gives the same empty result as closing
    // without a choice.
    QWidget *window = anchor ? VexoOverlayRoot::of(anchor) : nullptr;
    if (!window)
        co_return std::nullopt;
    auto *layer = new ComposerPopoverLayer(window, key);
    auto *panel = new ComposerPopoverPanel();
    panel->setAccessibleName(semanticLabel);
    panel->setFixedWidth(232);
    auto *column = new QVBoxLayout(panel); // owned by panel
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    if (rowKey.isEmpty())
        rowKey = key;
    for (qsizetype i = 0; i < options.size(); ++i) {
        const CalendarComposerOption option = options.at(i);
        // The value is copied into the callback, so the row does not depend on the options list.
        // The first row has no top border, as the lines are meant to separate neighbours.
        auto *row = new ComposerRow(option.label, option.value == selected, i > 0,
                                    [layer, value = option.value] { layer->finish(value); }, panel);
        // With the row key "repeat", the third option is named "repeat-option-2", or
        // "repeat-daily" if its identifier is "daily". Names built from the index change when the
        // options are reordered.
        row->setObjectName(option.identifier.isEmpty() ? QStringLiteral("%1-option-%2").arg(rowKey).arg(i)
                                                       : rowKey + QLatin1Char('-') + option.identifier);
        row->setMinimumHeight(rounded(vexoGeometry(anchor).minimumTarget()));
        column->addWidget(row);
    }
    // Right alignment makes the panel end where the anchor ends, as far as the window allows.
    layer->setPanel(panel, composerAnchorBox(anchor, window), composerPlacement(true));
    auto running = runComposerLayer(layer);
    co_return co_await running;
}

// Ticks change a working copy of the linked ids, not the caller's list. The copy is turned into
// references after Done; closing in another way drops it and returns nothing, which callers must
// tell apart from an empty list.
QCoro::Task<std::optional<QList<CalendarMeetingReference>>> showCalendarMeetingReferencePopover(
    QWidget *anchor, QList<CalendarMeetingReference> offered, QList<CalendarMeetingReference> linked, QString key)
{
    QWidget *window = anchor ? VexoOverlayRoot::of(anchor) : nullptr;
    if (!window)
        co_return std::nullopt;
    const S s = windowTexts(anchor);
    // Shared because the checkbox callbacks and the code after the wait work on the same list.
    auto selected = std::make_shared<QStringList>();
    for (const CalendarMeetingReference &reference : linked)
        selected->append(reference.meetingId);
    auto *layer = new ComposerPopoverLayer(window, key);
    auto *panel = new ComposerPopoverPanel();
    panel->setFixedWidth(320);
    auto *column = new QVBoxLayout(panel); // owned by panel
    const int inset = rounded(vexoSpace(anchor).insetCard());
    column->setContentsMargins(inset, inset, inset, inset);
    column->addWidget(new VexoText(s.calendarSelectMeetingMinutes(), {.variant = VexoTextVariant::titleSmall}, panel));
    // Created before the checkboxes, whose callbacks update its count, but added to the column
    // after them. The value true says only that the choice was confirmed; the ids themselves are
    // in the shared list.
    auto *done = new VexoButton(s.calendarDoneWithCount(selected->size()), [layer] { layer->finish(QVariant(true)); },
                                {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm}, panel);
    done->setObjectName(key + QStringLiteral("-done"));
    if (offered.isEmpty()) {
        column->addWidget(new VexoText(s.calendarNoMeetingMinutes(), {.variant = VexoTextVariant::body,
                                                                      .tone = VexoTextTone::secondary,
                                                                      .textAlign = Qt::AlignCenter},
                                       panel));
    } else {
        auto *scroll = new QScrollArea(panel);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget(scroll);
        auto *rows = new QVBoxLayout(list); // owned by list
        rows->setContentsMargins(0, 0, 0, 0);
        for (const CalendarMeetingReference &reference : offered) {
            const QString title = reference.meetingTitle.isEmpty() ? s.calendarUntitledMeeting() : reference.meetingTitle;
            const QString id = reference.meetingId;
            // The callback needs the box that is still being constructed, so it gets a holder that
            // is filled right afterwards. The weak pointer inside avoids tying the widget's life
            // to its own callback.
            auto holder = std::make_shared<QPointer<VexoCheckbox>>();
            // The box shows the selection, which refuses an eleventh id.
            auto *box = new VexoCheckbox({.value = selected->contains(id), .label = title},
                                         [holder, selected, id, title, done, s](bool) {
                                             // The box is set from the list and not from the
                                             // tapped state. If the toggle leaves the list
                                             // unchanged, the tick goes back and the count on the
                                             // button stays as it was.
                                             calendarToggleMeetingReference(*selected, id);
                                             if (*holder)
                                                 (*holder)->setOptions({.value = selected->contains(id), .label = title});
                                             done->setLabel(s.calendarDoneWithCount(selected->size()));
                                         },
                                         list);
            *holder = box;
            box->setObjectName(key + QStringLiteral("-") + id);
            rows->addWidget(box);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        makeScrollAreaSeeThrough(scroll);
        scroll->setMaximumHeight(360);
        // Content 150 high gets the full 150, while content 600 high gets 360 and scrolls.
        scroll->setMinimumHeight(std::min(360, list->sizeHint().height()));
        column->addWidget(scroll, 1);
    }
    column->addWidget(done);
    layer->setPanel(panel, composerAnchorBox(anchor, window), calendarEntryCardPosition);
    auto running = runComposerLayer(layer);
    const std::optional<QVariant> closed = co_await running;
    // Must come before the ids are used, or a dismissed popover would count as confirmed.
    if (!closed)
        co_return std::nullopt;
    co_return calendarChosenMeetingReferences(offered, *selected);
}

// Offers the 48 half hours from 00:00 to 23:30. A selected time between them, such as 10:15, marks
// no row, and the list then stays at its top.
QCoro::Task<std::optional<QTime>> showComposerTimePopover(QWidget *anchor, QTime selected, QString key)
{
    QWidget *window = anchor ? VexoOverlayRoot::of(anchor) : nullptr;
    if (!window)
        co_return std::nullopt;
    auto *layer = new ComposerPopoverLayer(window, key);
    auto *panel = new ComposerPopoverPanel();
    panel->setFixedSize(144, 168);
    auto *outer = new QVBoxLayout(panel); // owned by panel
    outer->setContentsMargins(8, 8, 8, 8);
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list); // owned by list
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    constexpr int rowHeight = 28;
    int selectedIndex = -1;
    for (int minute = 0, index = 0; minute < 1440; minute += 30, ++index) {
        const QTime time(minute / 60, minute % 60);
        // Seconds are dropped before comparing, so 10:30:45 still marks the 10:30 row. An invalid
        // time equals none of the rows.
        const bool isSelected = time == QTime(selected.hour(), selected.minute());
        if (isSelected)
            selectedIndex = index;
        auto *row = new ComposerRow(time.toString(QStringLiteral("HH:mm")), isSelected, false,
                                    [layer, time] { layer->finish(QVariant(time)); }, list);
        row->setObjectName(QStringLiteral("%1-%2").arg(key, time.toString(QStringLiteral("HHmm"))));
        row->setFixedHeight(rowHeight);
        row->setPressedOpacity(0.72);
        column->addWidget(row);
    }
    scroll->setWidget(list);
    makeScrollAreaSeeThrough(scroll);
    outer->addWidget(scroll);
    layer->setPanel(panel, composerAnchorBox(anchor, window), composerPlacement(false));
    // The selection shows as the third row, once the list has its size.
    if (selectedIndex > 0) {
        QPointer<QScrollArea> area(scroll);
        // The zero timer waits for the event loop, since the scroll bar has no proper maximum
        // until the list is laid out. For 09:00, index 18, the bar goes to 16 * 28 = 448, leaving
        // two rows above. Index 1 would give -28 and is held at 0. Index 0 needs no scrolling.
        QTimer::singleShot(0, scroll, [area, selectedIndex] {
            if (area)
                area->verticalScrollBar()->setValue(
                    std::clamp((selectedIndex - 2) * rowHeight, 0, area->verticalScrollBar()->maximum()));
        });
    }
    auto running = runComposerLayer(layer);
    const std::optional<QVariant> value = co_await running;
    if (!value)
        co_return std::nullopt;
    co_return value->toTime();
}

// Shows a month of days that can be swapped for a picker of months. The selected date must be
// valid, because the first month shown is built from it. Moving between months or years changes
// the view and does not close the popover; a day or Today does.
QCoro::Task<std::optional<QDate>> showComposerDatePopover(QWidget *anchor, QDate selected, QString key,
                                                          QDate today, int firstWeekday)
{
    QWidget *window = anchor ? VexoOverlayRoot::of(anchor) : nullptr;
    if (!window)
        co_return std::nullopt;
    auto *layer = new ComposerPopoverLayer(window, key);
    auto *panel = new ComposerPopoverPanel();
    panel->setFixedWidth(248);
    auto *column = new QVBoxLayout(panel); // owned by panel
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    const CalendarTextContext context = calendarTextContext(anchor);
    const S s = windowTexts(anchor);
    const VexoColors &colors = vexo(anchor);
    constexpr double kPressed = 0.72;
    // This date stays on the first of the shown month, so adding months never has to shorten a day
    // such as the 31st. It is shared, like the mode flag, because the lambdas below capture by
    // copy and must still see each other's changes.
    auto month = std::make_shared<QDate>(QDate(selected.year(), selected.month(), 1));
    auto periodMode = std::make_shared<bool>(false);
    auto *header = new QHBoxLayout(); // owned by column
    auto *period = new CalendarTapArea(key + QStringLiteral("-period"), panel);
    period->setPressedOpacity(kPressed);
    auto *periodRow = new QHBoxLayout(period); // owned by period
    periodRow->setContentsMargins(0, 0, 0, 0);
    periodRow->setSpacing(4);
    auto *periodLabel =
        new VexoText(QString(), {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold}, period);
    periodLabel->setObjectName(key + QStringLiteral("-period-label"));
    auto *chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-down.svg"), period);
    chevron->setColor(colors.textSecondary);
    chevron->setSize(vexoIconSize(anchor).inlineSize());
    // Lets presses on the label and the chevron reach the tap area beneath them.
    for (QWidget *child : {static_cast<QWidget *>(periodLabel), static_cast<QWidget *>(chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    periodRow->addWidget(periodLabel);
    periodRow->addWidget(chevron);
    header->addWidget(period);
    header->addStretch(1);
    auto *previous = new VexoIconButton(QStringLiteral("assets/icons/vexo/back.svg"), s.calendarPreviousMonth(), {},
                                        {.size = VexoControlSize::sm}, panel);
    previous->setObjectName(key + QStringLiteral("-previous"));
    auto *next = new VexoIconButton(QStringLiteral("assets/icons/vexo/chevron-right.svg"), s.calendarNextMonth(), {},
                                    {.size = VexoControlSize::xs}, panel);
    next->setObjectName(key + QStringLiteral("-next"));
    header->addWidget(previous);
    header->addSpacing(8);
    header->addWidget(next);
    column->addLayout(header);

    // Day mode: weekdays, the six weeks, a line and Today.
    auto *days = new QWidget(panel);
    days->setObjectName(key + QStringLiteral("-days"));
    auto *daysColumn = new QVBoxLayout(days); // owned by days
    daysColumn->setContentsMargins(0, 0, 0, 0);
    daysColumn->setSpacing(4);
    auto *weekdays = new QHBoxLayout(); // owned by daysColumn
    weekdays->setSpacing(0);
    QList<VexoText *> weekdayTexts;
    const QStringList weekdayLabels = calendarWeekdayHeaderLabels(context, firstWeekday);
    for (const QString &label : weekdayLabels) {
        auto *text = new VexoText(label, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary,
                                          .textAlign = Qt::AlignCenter},
                                  days);
        // With no minimum and an ignored size hint, the seven labels share the width evenly, in
        // line with the grid below, however long their texts are.
        text->setMinimumWidth(0);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        weekdays->addWidget(text, 1);
        weekdayTexts.append(text);
    }
    // Arabic's short names are whole words: past a seventh of the panel they take the narrow ones.
    const int weekdayColumn = (panel->width() - column->contentsMargins().left() - column->contentsMargins().right()) / 7;
    // The panel is 248 wide with margins of 8, which leaves 232 / 7 = 33 whole pixels for a
    // column. One label wider than that switches all seven, so the header does not mix two styles.
    const bool narrow = std::ranges::any_of(weekdayLabels, [&](const QString &label) {
        return weekdayTexts.first()->fontMetrics().horizontalAdvance(label) > weekdayColumn;
    });
    if (narrow) {
        const QStringList narrowLabels = calendarWeekdayNarrowHeaderLabels(context, firstWeekday);
        for (int i = 0; i < weekdayTexts.size(); ++i) {
            weekdayTexts.at(i)->setText(narrowLabels.value(i));
            // Screen readers keep the longer name when the narrow one is displayed.
            weekdayTexts.at(i)->setAccessibleName(weekdayLabels.at(i));
        }
    }
    daysColumn->addLayout(weekdays);
    auto *gridHost = new QWidget(days);
    auto *grid = new QGridLayout(gridHost); // owned by gridHost
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    QList<CalendarTapArea *> cells;
    // The cells are created once and refilled for each month. Six weeks hold any month whatever
    // its first weekday, and the fixed count keeps the grid at 6 * 28 = 168, so it does not jump
    // when paging.
    for (int i = 0; i < 42; ++i) {
        auto *cell = new CalendarTapArea(QString(), gridHost);
        cell->setFixedHeight(28);
        cell->setPressedOpacity(kPressed);
        grid->addWidget(cell, i / 7, i % 7);
        cells.append(cell);
    }
    daysColumn->addWidget(gridHost);
    auto *line = new QWidget(days);
    line->setObjectName(key + QStringLiteral("-line"));
    line->setFixedHeight(1);
    // A plain widget paints its palette's window colour only with this set; without it the line
    // would not show.
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, colors.borderDefault.toQColor());
    line->setPalette(linePalette);
    daysColumn->addWidget(line);
    auto *todayButton = new CalendarTapArea(key + QStringLiteral("-today"), days);
    todayButton->setAccessibleName(s.calendarToday());
    todayButton->setFixedHeight(28);
    todayButton->setPressedOpacity(kPressed);
    const QString todayText = s.calendarToday();
    // The theme is read inside the painter, so a repaint picks up the current colour.
    todayButton->setPainter([todayButton, todayText](QPainter &painter, const QRect &rect) {
        const QFont font = calendarFont(vexoType(todayButton).supportingCaption(), 500);
        painter.setFont(font);
        painter.setPen(vexo(todayButton).actionAccent.toQColor());
        painter.drawText(rect, Qt::AlignCenter, todayText);
    });
    // Returns the date passed in by the caller, whichever month is on view.
    todayButton->setOnTap([layer, today] { layer->finish(QVariant(today)); });
    daysColumn->addWidget(todayButton);
    column->addWidget(days);

    // Period-picker mode: the year's months in place of the days.
    auto *months = new QWidget(panel);
    months->setObjectName(key + QStringLiteral("-months"));
    auto *monthsColumn = new QVBoxLayout(months); // owned by months
    monthsColumn->setContentsMargins(0, 8, 0, 0);
    auto *card = new CalendarPeriodPickerCard({}, months);
    // The popover's panel is its frame.
    card->setFramed(false);
    monthsColumn->addWidget(card, 0, Qt::AlignHCenter);
    // Matches the initial mode flag, which is false.
    months->hide();
    column->addWidget(months);

    // Rewrites the header, the month card and the 42 cells from the shared month and mode. Nothing
    // watches those two values, so whoever changes one has to call this afterwards, directly or
    // through showMode().
    const auto fill = [=] {
        const QString periodText = formatCalendarPeriodLabel(context, QDateTime(*month, QTime(0, 0)), false);
        periodLabel->setText(periodText);
        period->setAccessibleName(periodText);
        period->setProperty("selected", *periodMode);
        card->setState(month->year(), month->month());
        // Counts the days of the previous month shown before the first. A month starting on a
        // Friday (5) with weeks from Monday (1) gives 4, so cell 4 holds the first. With weeks
        // from Sunday (7) it is 5; adding 7 keeps the result from going negative.
        const int lead = (month->dayOfWeek() - firstWeekday + 7) % 7;
        for (int i = 0; i < 42; ++i) {
            const QDate day = month->addDays(i - lead);
            CalendarTapArea *cell = cells.at(i);
            // The name follows the date, so the same cell is called differently after paging.
            cell->setObjectName(key + QStringLiteral("-") + pickerDateKey(day));
            const bool inMonth = day.month() == month->month();
            const bool isSelected = day == selected;
            const bool isToday = day == today;
            cell->setAccessibleName(formatCalendarAccessibilityDateLabel(context, QDateTime(day, QTime(0, 0))) +
                                    (isToday ? QStringLiteral(" · ") + s.calendarToday() : QString()));
            cell->setProperty("selected", isSelected);
            // The flags are copied into the painter, so it has to be set anew on each fill, or the
            // cell would go on drawing its former day.
            cell->setPainter([cell, day, inMonth, isSelected, isToday](QPainter &painter, const QRect &rect) {
                const VexoColors &c = vexo(cell);
                const double d = std::min(24, rect.height());
                // QRect::center() gives whole pixels, so half a pixel is added: in a cell 33 wide
                // the centre is 16, and the circle's middle lands on the true 16.5.
                const QRectF circle(rect.center().x() - d / 2 + 0.5, rect.center().y() - d / 2 + 0.5, d, d);
                painter.setRenderHint(QPainter::Antialiasing);
                if (isSelected) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(c.actionAccent.toQColor());
                    painter.drawEllipse(circle);
                }
                // The first match wins. A selected day needs the inverse ink on its filled circle
                // even if it is today, and today keeps the accent even when it belongs to a
                // neighbouring month.
                const VexoColor ink = isSelected ? c.textInverse
                                      : isToday  ? c.actionAccent
                                      : inMonth  ? c.textPrimary
                                                 : c.textDisabled;
                QFont font = painter.font();
                font.setPixelSize(12);
                font.setWeight(isSelected ? QFont::DemiBold : QFont::Normal);
                painter.setFont(font);
                painter.setPen(ink.toQColor());
                painter.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
            });
            // Days of the neighbouring months can be chosen too and close the popover without
            // paging first.
            cell->setOnTap([layer, day] { layer->finish(QVariant(day)); });
            cell->update();
        }
    };
    const auto showMode = [=](bool picking) {
        *periodMode = picking;
        days->setVisible(!picking);
        months->setVisible(picking);
        fill();
        // The two modes need not be equally large, so the panel is placed again once the right one
        // is visible and filled.
        layer->place();
    };
    // The mode is read at the moment of the tap, so the same button opens the month picker and
    // closes it.
    period->setOnTap([=] { showMode(!*periodMode); });
    previous->setOnPressed([=] {
        *month = month->addMonths(-1);
        fill();
    });
    next->setOnPressed([=] {
        *month = month->addMonths(1);
        fill();
    });
    // The year arrows stay in the picker and just refill it. Choosing a month returns to the days,
    // and showMode() does the refill there. The chosen number goes straight into QDate, so it must
    // be 1 to 12.
    card->setCallbacks({.onPreviousYear =
                            [=] {
                                *month = month->addYears(-1);
                                fill();
                            },
                        .onNextYear =
                            [=] {
                                *month = month->addYears(1);
                                fill();
                            },
                        .onMonthChosen =
                            [=](int chosen) {
                                *month = QDate(month->year(), chosen, 1);
                                showMode(false);
                            }});
    // Gives the header and cells their contents before the panel is handed to the layer; until
    // then the period label is empty.
    fill();
    layer->setPanel(panel, composerAnchorBox(anchor, window), composerPlacement(false));
    auto running = runComposerLayer(layer);
    const std::optional<QVariant> value = co_await running;
    // Keeps a dismissal apart from a choice, as converting a missing value would not give a usable
    // date.
    if (!value)
        co_return std::nullopt;
    co_return value->toDate();
}

} // namespace vexo
