#include "pages/calendar/calendar_entry_form_view.h"

#include "theme/vexo_theme_scope.h"
#include "utils/calendar_entry_option_label.h"
#include "utils/format_calendar_localized.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_composer_popovers.h"
#include "widgets/calendar/calendar_entry_field_popover.h"
#include "widgets/calendar/calendar_entry_form_text_field.h"
#include "widgets/calendar/calendar_entry_option_tile.h"
#include "widgets/calendar/calendar_widget_support.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace vexo {

namespace {

const QDate kFirstPickableDay(2020, 1, 1);
const QDate kLastPickableDay(2100, 1, 1);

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

template <typename T>
QList<CalendarEntryPopoverOption> optionList(const S &s, const QList<CalendarEntryOption<T>> &options)
{
    QList<CalendarEntryPopoverOption> list;
    for (const auto &option : options)
        list.append({option.identifier, localizeEntryOptionLabel(s, option.identifier), QVariant::fromValue(option.value)});
    return list;
}

// The type tabs' row: narrower than its tabs it scrolls sideways, a vertical wheel included.
class EntryTabsScroller : public QScrollArea
{
public:
    explicit EntryTabsScroller(QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("calendar-entry-type-tabs-scroller"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {0, widget() ? widget()->sizeHint().height() : 0}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Scrolls the least that shows the whole tab. Not ensureWidgetVisible: it counts the bar from
    // the left, and right to left the bar starts at the row's right end, so it hid the tab.
    void reveal(const QWidget *tab)
    {
        if (!tab || !widget())
            return;
        const int view = viewport()->width();
        const QRect shown(tab->mapTo(widget(), QPoint(0, 0)), tab->size());
        int left = -widget()->x();
        if (shown.right() >= left + view)
            left = shown.right() - view + 1;
        if (shown.left() < left)
            left = shown.left();
        QScrollBar *bar = horizontalScrollBar();
        bar->setValue(isRightToLeft() ? widget()->width() - view - left : left);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        const int step = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
        QScrollBar *bar = horizontalScrollBar();
        bar->setValue(std::clamp(bar->value() - step, bar->minimum(), bar->maximum()));
        event->accept();
    }
};

constexpr int kEntryTabMinWidth = 76;

} // namespace

CalendarEntryFormView::CalendarEntryFormView(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("calendar-entry-form"));
    CalendarEntryForm &form = *m_inputs.form;
    const QWidget *scope = parent ? parent : this;
    const S s = windowTexts(scope);
    const auto space = vexoSpace(scope);
    const int gap = rounded(space.stackRelated());
    const int gutter = rounded(space.pageGutter());

    auto *outer = new QVBoxLayout(this); // owned by this
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("calendar-entry-form-scroll"));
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

    const bool titleMissing = m_inputs.validationMessage == s.calendarTitleRequired();
    auto *title = new VexoTextField({.label = s.calendarTitleSchedule(),
                                     .hintText = s.calendarTitleHint(),
                                     .errorText = titleMissing ? m_inputs.validationMessage : std::nullopt},
                                    body);
    title->setObjectName(QStringLiteral("calendar-entry-title"));
    title->setText(form.title);
    title->setOnChanged([this](const QString &text) { m_inputs.form->title = text; });
    column->addWidget(title);
    column->addWidget(buildTypeTabs(body));
    column->addWidget(buildTimeTile(body));
    auto *allDay = new VexoSwitch({.value = form.isAllDay(), .label = s.calendarAllDay()}, [this](bool on) {
        m_inputs.form->setAllDay(on);
        changed();
    });
    allDay->setObjectName(QStringLiteral("calendar-entry-all-day"));
    column->addWidget(labelledRow(s.calendarAllDay(), allDay, body));
    addTypeFields(column, body);
    column->addWidget(optionRow(s.calendarRepeat(), calendarEntryRepeatLabel(s, form),
                                QStringLiteral("calendar-entry-repeat"), [this](QWidget *anchor) { pickRepeat(anchor); },
                                body));
    column->addWidget(optionRow(s.calendarReminder(), calendarEntryReminderLabel(s, form),
                                QStringLiteral("calendar-entry-reminder"),
                                [this](QWidget *anchor) { pickReminder(anchor); }, body));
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
    column->addWidget(buildAttachments(body));
    auto *cancel = new VexoButton(s.calendarCancelEdit(), [this] {
        if (m_inputs.onCancel)
            m_inputs.onCancel();
    }, {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::sm}, body);
    cancel->setObjectName(QStringLiteral("calendar-entry-cancel-edit"));
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_scroll->setWidget(body);
    makeScrollAreaSeeThrough(m_scroll);
    body->adjustSize();
    m_scroll->verticalScrollBar()->setValue(m_inputs.scrollOffset);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_inputs.onScrolled)
            m_inputs.onScrolled(value);
    });
}

QWidget *CalendarEntryFormView::buildTypeTabs(QWidget *parent)
{
    const S s = windowTexts(parent);
    auto *strip = new VexoSurface({.variant = VexoSurfaceVariant::subtle, .radius = 10}, parent);
    strip->setObjectName(QStringLiteral("calendar-entry-type-tabs"));
    auto *scroller = new EntryTabsScroller(strip);
    auto *row = new QWidget(scroller);
    row->setAutoFillBackground(false);
    auto *line = new QHBoxLayout(row); // owned by row
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    QPointer<VexoButton> chosen;
    for (const CalendarEntryTypeOption &tab : calendarEntryTypeTabs()) {
        const bool selected = tab.value == m_inputs.form->scheduleType();
        auto *button = new VexoButton(localizeEntryOptionLabel(s, tab.identifier), [this, code = tab.value] {
            m_inputs.form->changeScheduleType(code);
            changed();
        }, {.variant = selected ? VexoButtonVariant::secondary : VexoButtonVariant::ghost, .size = VexoControlSize::xs},
                                      row);
        button->setObjectName(QStringLiteral("calendar-entry-kind-") + tab.identifier);
        button->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        button->setMinimumWidth(std::max(kEntryTabMinWidth, button->sizeHint().width()));
        line->addWidget(button, 1);
        if (selected)
            chosen = button;
    }
    scroller->setWidget(row);
    makeScrollAreaSeeThrough(scroller);
    // A form built again after a tab was chosen still shows that tab.
    QTimer::singleShot(0, scroller, [scroller, chosen] {
        if (chosen)
            scroller->reveal(chosen);
    });
    strip->setChild(scroller);
    return strip;
}

QWidget *CalendarEntryFormView::buildTimeTile(QWidget *parent)
{
    const S s = windowTexts(parent);
    const CalendarTextContext context = calendarTextContext(parent);
    const CalendarEntryForm &form = *m_inputs.form;
    const auto space = vexoSpace(parent);
    auto *tile = new CalendarTapArea(QStringLiteral("calendar-entry-time"), parent);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(88);
    tile->setAccessibleName(s.calendarScheduleTime());
    tile->setPainter([tile](QPainter &painter, const QRect &rect) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexo(tile).backgroundSubtle.toQColor());
        painter.drawRoundedRect(QRectF(rect), 12, 12);
    });
    tile->setOnTap([this, tile] { pickTimes(tile); });
    auto *column = new QVBoxLayout(tile); // owned by tile
    const int sides = rounded(space.insetCard());
    const int ends = rounded(space.insetControl());
    column->setContentsMargins(sides, ends, sides, ends);
    column->setSpacing(rounded(space.stackRelated()));
    auto *heading = new QHBoxLayout(); // owned by column
    heading->setSpacing(ends);
    auto *clock = new VexoIcon(QStringLiteral("assets/icons/vexo/memory-clock.svg"), tile);
    clock->setSize(14);
    heading->addWidget(clock);
    heading->addWidget(new VexoText(s.calendarScheduleTime(), {.variant = VexoTextVariant::bodyLarge}, tile), 1);
    column->addLayout(heading);
    if (m_inputs.validationMessage == s.calendarInvalidRange()) {
        auto *error = new VexoText(*m_inputs.validationMessage,
                                   {.variant = VexoTextVariant::caption, .tone = VexoTextTone::danger}, tile);
        error->setObjectName(QStringLiteral("calendar-entry-time-error"));
        error->setWordWrap(true);
        error->setContentsMargins(36, 0, 0, 0);
        column->addWidget(error);
        return tile;
    }
    const QDateTime today(m_inputs.today, QTime(0, 0));
    const auto value = [&](const QDateTime &at, const QString &slot) {
        auto *cell = new QVBoxLayout(); // owned by the row
        cell->setSpacing(rounded(space.inlineTight()));
        if (!form.isAllDay()) {
            auto *time = new VexoText(at.toString(QStringLiteral("HH:mm")),
                                      {.variant = VexoTextVariant::bodyLarge, .weight = VexoTextWeight::semibold}, tile);
            time->setObjectName(QStringLiteral("calendar-entry-%1-time").arg(slot));
            cell->addWidget(time);
        }
        auto *date = new VexoText(formatCalendarComposerDateOption(context, at, today),
                                  {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .maxLines = 1,
                                   .ellipsis = true},
                                  tile);
        date->setObjectName(QStringLiteral("calendar-entry-%1-date").arg(slot));
        cell->addWidget(date);
        return cell;
    };
    auto *range = new QHBoxLayout(); // owned by column
    range->setSpacing(rounded(space.stackRelated()));
    range->addLayout(value(form.startTime(), QStringLiteral("start")), 1);
    auto *arrow = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), tile);
    arrow->setObjectName(QStringLiteral("calendar-entry-time-range-arrow"));
    arrow->setSize(16);
    arrow->setMatchTextDirection(true);
    range->addWidget(arrow);
    const CalendarEntryTimeChoice times{form.startTime(), form.endTime(), form.isAllDay()};
    range->addLayout(value(form.isAllDay() ? QDateTime(times.lastDay(), QTime(0, 0)) : form.endTime(),
                           QStringLiteral("end")),
                     1);
    column->addLayout(range);
    return tile;
}

void CalendarEntryFormView::addTypeFields(QVBoxLayout *column, QWidget *parent)
{
    const S s = windowTexts(parent);
    const CalendarEntryForm &form = *m_inputs.form;
    switch (form.scheduleType()) {
    case 1: {
        const qsizetype linked = form.meetingReferences.size();
        column->addWidget(optionRow(s.calendarMeetingMinutes(),
                                    linked > 0 ? s.calendarSelectedCount(linked) : s.calendarPleaseSelect(),
                                    QStringLiteral("calendar-entry-meeting-summary"),
                                    [this](QWidget *anchor) {
                                        if (m_inputs.onSelectMeetingReferences)
                                            m_inputs.onSelectMeetingReferences(anchor);
                                    },
                                    parent));
        column->addWidget(textRow(s.calendarMeetingLink(), &CalendarEntryForm::meetingUrl,
                                  QStringLiteral("calendar-entry-meeting-url"), 1, parent));
        break;
    }
    case 2:
        column->addWidget(optionRow(s.calendarExerciseDuration(), calendarSportDurationLabel(s, form.sportDurationMinutes()),
                                    QStringLiteral("calendar-entry-sport-duration"),
                                    [this](QWidget *anchor) { pickSportDuration(anchor); }, parent));
        column->addWidget(optionRow(s.calendarHeartRateZone(), calendarHeartRateLabel(s, form.heartRateZone),
                                    QStringLiteral("calendar-entry-heart-rate"),
                                    [this](QWidget *anchor) { pickHeartRate(anchor); }, parent));
        break;
    case 3:
        column->addWidget(textRow(s.calendarCinemaInfo(), &CalendarEntryForm::cinemaInfo,
                                  QStringLiteral("calendar-entry-cinema"), 1, parent));
        column->addWidget(textRow(s.calendarSeatNumber(), &CalendarEntryForm::movieSeat,
                                  QStringLiteral("calendar-entry-movie-seat"), 1, parent));
        break;
    case 4:
    case 5: {
        const bool flight = form.scheduleType() == 4;
        column->addWidget(textRow(flight ? s.calendarFlightNumber() : s.calendarTrainNumber(),
                                  flight ? &CalendarEntryForm::flightNo : &CalendarEntryForm::trainNo,
                                  flight ? QStringLiteral("calendar-entry-flight-number")
                                         : QStringLiteral("calendar-entry-train-number"),
                                  1, parent, true));
        column->addWidget(new CalendarEntryDateTimeTile(
            {.label = s.calendarDepartureDate(),
             .value = formatCalendarFullDate(calendarTextContext(parent), form.startTime()),
             .key = flight ? QStringLiteral("calendar-entry-flight-date") : QStringLiteral("calendar-entry-train-date"),
             .onPressed = [this](QWidget *anchor) { pickTravelDate(anchor); }},
            parent));
        if (flight) {
            column->addWidget(textRow(s.calendarSeatNumber(), &CalendarEntryForm::flightSeat,
                                      QStringLiteral("calendar-entry-flight-seat"), 1, parent));
            column->addWidget(textRow(s.calendarBoardingGate(), &CalendarEntryForm::boardingGate,
                                      QStringLiteral("calendar-entry-flight-gate"), 1, parent, true));
        } else {
            column->addWidget(textRow(s.calendarDepartureStation(), &CalendarEntryForm::departureStation,
                                      QStringLiteral("calendar-entry-train-departure"), 1, parent));
            column->addWidget(textRow(s.calendarArrivalStation(), &CalendarEntryForm::arrivalStation,
                                      QStringLiteral("calendar-entry-train-arrival"), 1, parent));
            column->addWidget(textRow(s.calendarSeatNumber(), &CalendarEntryForm::trainSeat,
                                      QStringLiteral("calendar-entry-train-seat"), 1, parent));
            column->addWidget(textRow(s.calendarTicketGate(), &CalendarEntryForm::ticketGate,
                                      QStringLiteral("calendar-entry-train-gate"), 1, parent));
        }
        break;
    }
    default: break;
    }
}

QWidget *CalendarEntryFormView::buildAttachments(QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("calendar-entry-attachments"));
    auto *column = new QVBoxLayout(section); // owned by section
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int gap = rounded(vexoSpace(parent).inlineTight());
    const S s = windowTexts(parent);
    for (const CalendarEntryAttachmentItem &item : m_inputs.form->attachments()) {
        // A flat row: the card's fill and corners without its depth, which a tight gap would cut.
        auto *row = new VexoSurface(
            {.variant = VexoSurfaceVariant::card, .radius = vexoShape(parent).containerCard(), .shadow = false}, section);
        row->setObjectName(QStringLiteral("calendar-entry-attachment-%1").arg(item.id));
        auto *content = new QWidget(row);
        auto *line = new QHBoxLayout(content); // owned by content
        line->setContentsMargins(0, 0, 0, 0);
        auto *file = new VexoIcon(QStringLiteral("assets/icons/vexo/filetype-file.svg"), content);
        file->setObjectName(QStringLiteral("calendar-entry-attachment-icon-%1").arg(item.id));
        file->setSize(18);
        file->setColor(item.error ? vexo(parent).statusDanger : vexo(parent).textSecondary);
        line->addWidget(file, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout(); // owned by line
        texts->addWidget(new VexoText(item.name, {.variant = VexoTextVariant::body, .maxLines = 1, .ellipsis = true},
                                      content));
        if (item.isUploading) {
            auto *bar = new VexoProgress({.value = item.progress}, content);
            bar->setObjectName(QStringLiteral("calendar-entry-attachment-progress-%1").arg(item.id));
            texts->addWidget(bar);
        } else {
            const QString caption = item.error ? (item.error->isEmpty() ? s.calendarAttachmentUploadFailed() : *item.error)
                                               : calendarAttachmentSizeText(item.size);
            texts->addWidget(new VexoText(caption, {.variant = VexoTextVariant::caption,
                                                    .tone = item.error ? VexoTextTone::danger : VexoTextTone::secondary},
                                          content));
        }
        line->addLayout(texts, 1);
        if (item.error && m_inputs.onRetryAttachment) {
            auto *retry = new VexoIconButton(QStringLiteral("assets/icons/vexo/refresh.svg"), s.calendarRetry(),
                                             [this, id = item.id] { m_inputs.onRetryAttachment(id); },
                                             {.size = VexoControlSize::xs}, content);
            retry->setObjectName(QStringLiteral("calendar-entry-attachment-retry-%1").arg(item.id));
            retry->setToolTip(s.calendarRetry());
            line->addWidget(retry);
        }
        auto *remove = new VexoIconButton(QStringLiteral("assets/icons/vexo/close.svg"), s.calendarRemove(),
                                          [this, id = item.id] {
                                              if (m_inputs.onRemoveAttachment)
                                                  m_inputs.onRemoveAttachment(id);
                                          },
                                          {.size = VexoControlSize::xs}, content);
        remove->setObjectName(QStringLiteral("calendar-entry-attachment-remove-%1").arg(item.id));
        remove->setToolTip(s.calendarRemove());
        line->addWidget(remove);
        row->setChild(content);
        column->addWidget(row);
        column->addSpacing(gap);
    }
    if (m_inputs.onPickAttachments) {
        const bool room = m_inputs.form->attachments().size() < CalendarEntryForm::kMaxAttachments;
        auto *add = new VexoButton(s.calendarUploadAttachment(), room ? m_inputs.onPickAttachments : std::function<void()>(),
                                   {.variant = room ? VexoButtonVariant::secondary : VexoButtonVariant::inactive,
                                    .size = VexoControlSize::sm},
                                   section);
        add->setObjectName(QStringLiteral("calendar-entry-add-attachment"));
        auto *plus = new VexoIcon(QStringLiteral("assets/icons/vexo/plus.svg"), add); // owned by add
        plus->setObjectName(QStringLiteral("calendar-entry-add-attachment-icon"));
        plus->setSize(14);
        add->setLeading(plus);
        column->addWidget(add, 0, Qt::AlignLeading);
    }
    return section;
}

void CalendarEntryFormView::showUploadProgress(quint64 id, double progress)
{
    if (auto *bar = findChild<VexoProgress *>(QStringLiteral("calendar-entry-attachment-progress-%1").arg(id)))
        bar->setValue(progress);
}

QWidget *CalendarEntryFormView::optionRow(const QString &label, const QString &value, const QString &key,
                                          std::function<void(QWidget *anchor)> onPick, QWidget *parent)
{
    return new CalendarEntryOptionTile({.label = label, .value = value, .key = key, .onPressed = std::move(onPick)},
                                       parent);
}

QWidget *CalendarEntryFormView::textRow(const QString &label, QString CalendarEntryForm::*field, const QString &key,
                                        int rows, QWidget *parent, bool capitals)
{
    auto *text = new CalendarEntryFormTextField({.label = label,
                                                 .text = m_inputs.form->*field,
                                                 .maxLines = rows,
                                                 .capitals = capitals,
                                                 .onChanged = [this, field](const QString &changed) {
                                                     m_inputs.form->*field = changed;
                                                 }},
                                                parent);
    text->setObjectName(key);
    return text;
}

QCoro::Task<void> CalendarEntryFormView::pickTimes(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    CalendarEntryForm *form = m_inputs.form;
    auto picking = showCalendarEntryTimePopover(anchor, form->startTime(), form->endTime(), form->isAllDay(),
                                                m_inputs.today, m_inputs.firstWeekday);
    const std::optional<CalendarEntryTimeChoice> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    form->setTimes(chosen->start, chosen->end, chosen->isAllDay);
    if (m_inputs.onTimesChosen)
        m_inputs.onTimesChosen();
    changed();
}

QCoro::Task<void> CalendarEntryFormView::pickTravelDate(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    auto picking = showComposerDatePopover(anchor, m_inputs.form->startTime().date(),
                                           QStringLiteral("calendar-entry-travel-date-picker"), m_inputs.today,
                                           m_inputs.firstWeekday);
    const std::optional<QDate> day = co_await picking;
    if (!self || !day || *day < kFirstPickableDay || *day > kLastPickableDay)
        co_return;
    m_inputs.form->chooseTravelDate(*day);
    changed();
}

QCoro::Task<void> CalendarEntryFormView::pickRepeat(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    const S s = windowTexts(this);
    auto picking = showCalendarEntryOptionPopover(anchor, QStringLiteral("calendar-entry-repeat"), optionList(s, calendarEntryRepeatOptions()),
                                                  QVariant::fromValue(m_inputs.form->repeat()), s.calendarRepeat());
    const std::optional<QVariant> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    m_inputs.form->setRepeat(chosen->value<CalendarEntryRepeat>());
    changed();
}

QCoro::Task<void> CalendarEntryFormView::pickReminder(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    const S s = windowTexts(this);
    auto picking = showCalendarEntryOptionPopover(anchor, QStringLiteral("calendar-entry-reminder"), optionList(s, calendarEntryReminderOptions()),
                                                  QVariant::fromValue(m_inputs.form->reminder()), s.calendarReminder());
    const std::optional<QVariant> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    m_inputs.form->setReminder(chosen->value<CalendarEntryReminder>());
    changed();
}

QCoro::Task<void> CalendarEntryFormView::pickHeartRate(QWidget *anchor)
{
    QPointer<CalendarEntryFormView> self(this);
    const S s = windowTexts(this);
    auto picking = showCalendarEntryOptionPopover(anchor, QStringLiteral("calendar-entry-heart-rate"), optionList(s, calendarEntryHeartRateOptions()),
                                                  QVariant::fromValue(m_inputs.form->heartRateZone), s.calendarHeartRateZone());
    const std::optional<QVariant> chosen = co_await picking;
    if (!self || !chosen)
        co_return;
    m_inputs.form->heartRateZone = chosen->toString();
    changed();
}

QCoro::Task<void> CalendarEntryFormView::pickSportDuration(QWidget *anchor)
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

void CalendarEntryFormView::changed()
{
    if (m_inputs.onRebuild)
        m_inputs.onRebuild();
}

} // namespace vexo
