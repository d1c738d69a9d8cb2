/*
 * Opens the entry form's popovers and returns each result through a coroutine. The time and
 * location cards are built by hand on a CalendarPopoverLayer: the function fills a panel, gives
 * the layer an anchor box and a placement function, then waits for it to close. Done finishes the
 * layer with a value, and a close without one yields nullopt, so edits in a cancelled card are
 * dropped. State that must outlast the widgets sits in shared pointers, and callbacks that may run
 * late hold the layer by QPointer. The option list is passed on to the composer's single-select
 * popover.
 */
#include "widgets/calendar/calendar_entry_field_popover.h"

#include "theme/vexo_theme_scope.h"
#include "utils/format_calendar_localized.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_composer_popovers.h"
#include "widgets/calendar/calendar_popover_layer.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace vexo {

namespace {

constexpr int kEntryCardEdge = 8;
constexpr int kEntryCardGap = 6;
// Above this height the location card scrolls instead of growing.
constexpr int kLocationCardMaxHeight = 420;
constexpr qsizetype kRecentPlacesShown = 4;
// Both bounds are allowed themselves: 1 January 2100 is accepted and the day after it is ignored.
const QDate kTimeCardFirstDay(2020, 1, 1);
const QDate kTimeCardLastDay(2100, 1, 1);

// A pressable row on the subtle background: a label column, the value at the end, a chevron.
CalendarTapArea *buildEndpointRow(const QString &label, const QString &key, VexoText **value, QWidget *parent)
{
    auto *row = new CalendarTapArea(key, parent);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(rounded(vexoGeometry(parent).minimumTarget()));
    // The colour is looked up at each paint, so the row follows the theme without storing it.
    row->setPainter([row](QPainter &painter, const QRect &rect) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexo(row).backgroundSubtle.toQColor());
        painter.drawRoundedRect(QRectF(rect), 10, 10);
    });
    auto *line = new QHBoxLayout(row); // owned by row
    const int inset = rounded(vexoSpace(parent).insetControl());
    line->setContentsMargins(inset, 0, inset, 0);
    auto *caption = new VexoText(label, {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                         .maxLines = 1, .ellipsis = true},
                                 row);
    // One fixed caption width for all rows makes their values start at the same place.
    caption->setFixedWidth(rounded(vexoSpace(parent).heroDefault()));
    line->addWidget(caption);
    *value = new VexoText(QString(), {.variant = VexoTextVariant::body, .textAlign = Qt::AlignTrailing}, row);
    (*value)->setObjectName(key + QStringLiteral("-value"));
    line->addWidget(*value, 1);
    auto *chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), row);
    chevron->setSize(12);
    chevron->setMatchTextDirection(true);
    line->addWidget(chevron);
    return row;
}

// The time card's working state, shared by its rows, the running endpoint pickers and the
// coroutine that returns the result. The range is edited in place and may be invalid for a while;
// Done is what waits for a valid one.
struct CalendarEntryTimePopoverBody
{
    CalendarEntryTimeChoice range;
    QDate today;
    int firstWeekday = 1;
    // Rewrites the labels, the error and the Done button from range. It touches the card's widgets
    // directly, so after a wait it may be called only once the layer is known to be alive.
    std::function<void()> refresh;
};

// One endpoint through our own date or half-hour picker; the card shows it when it is still open.
QCoro::Task<void> pickTimeEndpoint(QPointer<CalendarPopoverLayer> layer, QPointer<QWidget> row,
                                   std::shared_ptr<CalendarEntryTimePopoverBody> card, bool start, bool date)
{
    // The row anchors the picker, so without it there is nowhere to open one.
    if (!row)
        co_return;
    const QDateTime current = start ? card->range.start : card->range.end;
    // The end of an all-day range is edited as its last day, not as the moment stored in end.
    const bool lastDay = date && !start && card->range.isAllDay;
    QDateTime moved;
    if (date) {
        auto picking = showComposerDatePopover(row.data(), lastDay ? card->range.lastDay() : current.date(),
                                               QStringLiteral("calendar-entry-date-picker"), card->today,
                                               card->firstWeekday);
        const std::optional<QDate> day = co_await picking;
        // The card may have closed while the picker was open. This check must come before any
        // refresh, which would otherwise write to deleted labels. A cancelled pick or a day out of
        // bounds leaves the range as it was.
        if (!layer || !day || *day < kTimeCardFirstDay || *day > kTimeCardLastDay)
            co_return;
        if (lastDay) {
            card->range.applyLastDay(*day);
            card->refresh();
            co_return;
        }
        // Moves the day and keeps the clock time to the minute: 3 May 09:30 with 5 May picked
        // becomes 5 May 09:30.
        moved = QDateTime(*day, QTime(current.time().hour(), current.time().minute()));
    } else {
        auto picking = showComposerTimePopover(row.data(), current.time(),
                                               QStringLiteral("calendar-entry-time-picker"));
        const std::optional<QTime> time = co_await picking;
        if (!layer || !time)
            co_return;
        // The reverse case: the date stays and the time is replaced, so 3 May 09:30 with 14:00
        // picked becomes 3 May 14:00.
        moved = QDateTime(current.date(), QTime(time->hour(), time->minute()));
    }
    if (start)
        card->range.applyStart(moved);
    else
        card->range.applyEnd(moved);
    card->refresh();
}

// Gives null for a null anchor, which the callers turn into an empty result without opening
// anything.
QWidget *entryPopoverOverlay(QWidget *anchor) { return anchor ? VexoOverlayRoot::of(anchor) : nullptr; }

} // namespace

// Returns the anchor's box in overlay coordinates, or an empty rectangle without an overlay. An
// anchor that is missing, hidden, without size or outside the overlay is replaced by a centred 200
// by 160 box: in a 1000 by 700 overlay that is x 400, y 270.
QRect calendarEntryPopoverPosition(const QWidget *overlay, const QWidget *anchor)
{
    if (!overlay)
        return {};
    // The ancestor test also guards the mapTo below, which is valid only for a parent of the
    // anchor.
    if (!anchor || !anchor->isVisibleTo(overlay) || anchor->width() <= 0 || anchor->height() <= 0 ||
        !overlay->isAncestorOf(anchor))
        return QRect(overlay->width() / 2 - 100, overlay->height() / 2 - 80, 200, 160);
    return QRect(anchor->mapTo(overlay, QPoint(0, 0)), anchor->size());
}

// Puts the card 6 px under the anchor, or above it when it would come within 8 px of the window's
// bottom. With an anchor at y 600, 40 high, a card 300 high and a window 700 high, 646 + 300
// passes 692, so the card goes to 600 - 300 - 6 = 294.
QPoint calendarEntryCardPosition(const QRect &anchor, QSize card, QSize window)
{
    // The low bound wins when the card is larger than the window: a card 320 wide in a window 300
    // wide gives a high bound of -28, and x becomes 8. std::clamp would be undefined with bounds
    // in that order.
    const auto clamp = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
    const int x = clamp(anchor.left(), kEntryCardEdge, window.width() - card.width() - kEntryCardEdge);
    // Uses top plus height because QRect::bottom() is one pixel short of the true edge.
    int y = anchor.top() + anchor.height() + kEntryCardGap;
    if (y + card.height() > window.height() - kEntryCardEdge)
        y = anchor.top() - card.height() - kEntryCardGap;
    return {x, clamp(y, kEntryCardEdge, window.height() - card.height() - kEntryCardEdge)};
}

// Edits a copy of the given range and returns it on Done. Each row starts pickTimeEndpoint, which
// changes the shared range and refreshes the card, so several endpoints can be changed before
// confirming. An all-day range gets date rows only.
QCoro::Task<std::optional<CalendarEntryTimeChoice>> showCalendarEntryTimePopover(QWidget *anchor, QDateTime start,
                                                                                 QDateTime end, bool isAllDay,
                                                                                 QDate today, int firstWeekday)
{
    QWidget *window = entryPopoverOverlay(anchor);
    if (!window)
        co_return std::nullopt;
    const S s = windowTexts(anchor);
    const CalendarTextContext context = calendarTextContext(anchor);
    auto card = std::make_shared<CalendarEntryTimePopoverBody>();
    card->range = {start, end, isAllDay};
    card->today = today;
    card->firstWeekday = firstWeekday;
    auto *layer = new CalendarPopoverLayer(window, QStringLiteral("calendar-entry-time-popover"));
    QPointer<CalendarPopoverLayer> alive(layer);
    auto *panel = new CalendarPopoverPanel();
    panel->setFixedWidth(280);
    auto *column = new QVBoxLayout(panel); // owned by panel
    const int inset = rounded(vexoSpace(anchor).insetCard());
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(rounded(vexoSpace(anchor).inlineTight()));
    // addRow fills these in. The two time labels stay null for an all-day range, and refresh tests
    // for that.
    VexoText *startDate = nullptr;
    VexoText *startTime = nullptr;
    VexoText *endDate = nullptr;
    VexoText *endTime = nullptr;
    const auto addRow = [&](const QString &label, const QString &key, VexoText **value, bool forStart, bool date) {
        CalendarTapArea *row = buildEndpointRow(label, key, value, panel);
        // The layer goes in as a QPointer and the state as a shared pointer, because the picker
        // started here can still be waiting when the card closes.
        row->setOnTap([alive, row, card, forStart, date] { pickTimeEndpoint(alive, row, card, forStart, date); });
        column->addWidget(row);
    };
    addRow(s.calendarStartDate(), QStringLiteral("calendar-entry-start-date-option"), &startDate, true, true);
    if (!isAllDay)
        addRow(s.calendarStartTime(), QStringLiteral("calendar-entry-start-time-option"), &startTime, true, false);
    auto *divider = new VexoDivider(Qt::Horizontal, std::nullopt, panel);
    column->addSpacing(8);
    column->addWidget(divider);
    column->addSpacing(8);
    addRow(s.calendarEndDate(), QStringLiteral("calendar-entry-end-date-option"), &endDate, false, true);
    if (!isAllDay)
        addRow(s.calendarEndTime(), QStringLiteral("calendar-entry-end-time-option"), &endTime, false, false);
    auto *error = new VexoText(s.calendarInvalidRange(), {.variant = VexoTextVariant::caption,
                                                          .tone = VexoTextTone::danger}, panel);
    error->setObjectName(QStringLiteral("calendar-entry-time-popover-error"));
    error->setWordWrap(true);
    column->addWidget(error);
    auto *done = new VexoButton(s.calendarDone(), {}, {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm},
                                panel);
    done->setObjectName(QStringLiteral("calendar-entry-time-confirm"));
    column->addWidget(done);
    // Captures the label pointers by value, so it must be created after the rows have set them;
    // any earlier and it would keep nulls.
    card->refresh = [=] {
        const CalendarEntryTimeChoice &range = card->range;
        startDate->setText(formatCalendarMonthDayLabel(context, range.start));
        // Shows the all-day end as its last day, matching what the end row's picker edits.
        endDate->setText(formatCalendarMonthDayLabel(
            context, range.isAllDay ? QDateTime(range.lastDay(), QTime(0, 0)) : range.end));
        if (startTime)
            startTime->setText(range.start.toString(QStringLiteral("HH:mm")));
        if (endTime)
            endTime->setText(range.end.toString(QStringLiteral("HH:mm")));
        error->setVisible(!range.isValid());
        // While the range is invalid Done has no callback, so the card cannot return such a range;
        // the error line shows at the same time.
        done->setOnPressed(range.isValid() ? std::function<void()>([alive] {
            if (alive)
                alive->finish(QVariant(true));
        })
                                           : std::function<void()>());
        // Showing or hiding the error line changes the card's height, so its position is worked
        // out again.
        if (alive)
            alive->place();
    };
    card->refresh();
    layer->setPanel(panel, calendarEntryPopoverPosition(window, anchor), calendarEntryCardPosition);
    auto running = runCalendarPopoverLayer(layer);
    const std::optional<QVariant> closed = co_await running;
    if (!closed)
        co_return std::nullopt;
    // The range lives in the shared state, not in the widgets, so it can still be read after the
    // layer has closed.
    co_return card->range;
}

// Collects a place name, an address and the coordinates that go with them. Tapping a recent place
// fills in all three but does not close the card, so the user can still edit the texts before
// Done.
QCoro::Task<std::optional<CalendarLocationInfo>> showCalendarEntryLocationPopover(QWidget *anchor,
                                                                                  CalendarLocationInfo current,
                                                                                  QList<CalendarLocationInfo> recent)
{
    QWidget *window = entryPopoverOverlay(anchor);
    if (!window)
        co_return std::nullopt;
    const S s = windowTexts(anchor);
    // The text fields cannot hold coordinates, so they are kept beside them, x as longitude and y
    // as latitude. They start from the current place and change only when a recent one is tapped.
    auto coordinates = std::make_shared<QPointF>(current.longitude, current.latitude);
    auto *layer = new CalendarPopoverLayer(window, QStringLiteral("calendar-entry-location-popover"));
    QPointer<CalendarPopoverLayer> alive(layer);
    auto *panel = new CalendarPopoverPanel();
    panel->setFixedWidth(320);
    auto *outer = new QVBoxLayout(panel); // owned by panel
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body); // owned by body
    const int inset = rounded(vexoSpace(anchor).insetCard());
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(rounded(vexoSpace(anchor).stackRelated()));
    column->addWidget(new VexoText(s.calendarLocation(), {.variant = VexoTextVariant::titleSmall}, body));
    // Both fields are created before the recent rows, whose tap callbacks capture them, but join
    // the column after those rows.
    auto *name = new VexoTextField({.label = s.calendarPlaceName(), .hintText = s.calendarPlaceNameHint()}, body);
    name->setObjectName(QStringLiteral("calendar-entry-location-name"));
    name->setText(current.name);
    auto *address = new VexoTextField({.label = s.calendarAddressDetail(), .hintText = s.calendarAddressHint()}, body);
    address->setObjectName(QStringLiteral("calendar-entry-location-address"));
    address->setText(current.location);
    if (!recent.isEmpty()) {
        column->addWidget(new VexoText(s.calendarRecent(), {.variant = VexoTextVariant::caption,
                                                            .tone = VexoTextTone::secondary},
                                       body));
        // With seven recent places only the first four get rows, numbered 0 to 3; with two, both
        // do.
        for (qsizetype i = 0; i < std::min(recent.size(), kRecentPlacesShown); ++i) {
            const CalendarLocationInfo place = recent.at(i);
            auto *row = new CalendarTapArea(QStringLiteral("calendar-entry-location-recent-%1").arg(i), body);
            row->setCursor(Qt::PointingHandCursor);
            row->setAccessibleName(place.displayText());
            auto *line = new QHBoxLayout(row); // owned by row
            line->setContentsMargins(0, 4, 0, 4);
            auto *flag = new VexoIcon(QStringLiteral("assets/icons/vexo/flag.svg"), row);
            flag->setSize(16);
            line->addWidget(flag, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout(); // owned by line
            texts->setSpacing(0);
            texts->addWidget(new VexoText(place.displayText(), {.variant = VexoTextVariant::body, .maxLines = 1,
                                                                .ellipsis = true},
                                          row));
            // A place without an address gets a single line rather than an empty second one.
            if (!place.location.isEmpty())
                texts->addWidget(new VexoText(place.location, {.variant = VexoTextVariant::caption,
                                                               .tone = VexoTextTone::secondary, .maxLines = 1,
                                                               .ellipsis = true},
                                              row));
            line->addLayout(texts, 1);
            row->setOnTap([name, address, coordinates, place] {
                name->setText(place.name);
                address->setText(place.location);
                *coordinates = QPointF(place.longitude, place.latitude);
            });
            column->addWidget(row);
        }
        column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, body));
    }
    column->addWidget(name);
    column->addWidget(address);
    auto chosen = std::make_shared<CalendarLocationInfo>();
    auto *done = new VexoButton(s.calendarDone(), [alive, chosen, name, address, coordinates] {
        *chosen = {name->text(), address->text(), coordinates->x(), coordinates->y()};
        if (alive)
            alive->finish(QVariant(true));
    }, {.variant = VexoButtonVariant::primary, .size = VexoControlSize::sm}, body);
    done->setObjectName(QStringLiteral("calendar-entry-location-confirm"));
    column->addWidget(done);
    scroll->setWidget(body);
    makeScrollAreaSeeThrough(scroll);
    // Measured after the body is filled. Content 300 high gives a minimum of 300 and needs no
    // scrolling; content 600 high makes both limits 420, and the rest scrolls.
    scroll->setMinimumHeight(std::min(kLocationCardMaxHeight, body->sizeHint().height()));
    scroll->setMaximumHeight(kLocationCardMaxHeight);
    outer->addWidget(scroll);
    layer->setPanel(panel, calendarEntryPopoverPosition(window, anchor), calendarEntryCardPosition);
    auto running = runCalendarPopoverLayer(layer);
    const std::optional<QVariant> closed = co_await running;
    if (!closed)
        co_return std::nullopt;
    co_return *chosen;
}

// Converts the form's options to the composer's type and passes the chosen value back unchanged,
// with nullopt for a click outside.
QCoro::Task<std::optional<QVariant>> showCalendarEntryOptionPopover(QWidget *anchor, QString prefix,
                                                                    QList<CalendarEntryPopoverOption> options,
                                                                    QVariant selected, QString semanticLabel)
{
    QList<CalendarComposerOption> rows;
    for (const CalendarEntryPopoverOption &option : options)
        rows.append({option.value, option.label, option.identifier});
    // The list is named apart from its rows: the prefix alone already names the form's own row.
    auto picking = showComposerSingleSelectPopover(anchor, rows, selected, semanticLabel,
                                                   prefix + QStringLiteral("-options"), prefix);
    co_return co_await picking;
}

} // namespace vexo
