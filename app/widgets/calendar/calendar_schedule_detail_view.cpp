#include "widgets/calendar/calendar_schedule_detail_view.h"

#include "theme/vexo_theme_scope.h"
#include "utils/format_calendar_schedule_detail_time.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_schedule_detail_header.h"
#include "widgets/calendar/calendar_widget_support.h"
#include "widgets/calendar/schedule_ai_advice_card.h"
#include "widgets/calendar/schedule_meeting_brief_card.h"
#include "widgets/calendar/schedule_resources_card.h"
#include "widgets/calendar/schedule_text_card.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

bool detailBriefReady(const CalendarSchedule &schedule)
{
    // A schedule without a brief is not ready, nor is one with any status other than 2. The result
    // hides the advice card and allows the brief card to show loading and offer a reload.
    return schedule.meetingBrief && schedule.meetingBrief->meetingBriefStatus == 2;
}

QWidget *detailEmptyStateView(const char *key, const QString &title, const QString &message, const char *actionKey,
                        const QString &actionLabel, std::function<void()> onAction, QWidget *parent)
{
    // Created without a parent and handed to the empty state below as its action.
    auto *button = new VexoButton(actionLabel, std::move(onAction), {.variant = VexoButtonVariant::primary});
    button->setObjectName(QLatin1String(actionKey));
    auto *state = new VexoEmptyState({.icon = QStringLiteral("assets/icons/vexo/nav-calendar.svg"),
                                      .title = title,
                                      .description = message,
                                      .layout = VexoEmptyStateLayout::list},
                                     button, parent);
    state->setObjectName(QLatin1String(key));
    return state;
}

} // namespace

std::optional<QString> calendarScheduleSyncNotice(const S &texts, qint64 pendingSyncStatus)
{
    // 1 and 2 give a notice; any other value, 0 included, gives none.
    if (pendingSyncStatus == 1)
        return texts.calendarSyncPending();
    if (pendingSyncStatus == 2)
        return texts.calendarSyncPendingFailed();
    return std::nullopt;
}

int calendarScheduleResourceCount(const CalendarSchedule &schedule, const std::optional<CalendarFocusDeep> &focusDeep)
{
    // Two files, a synced meeting, a meeting link and a focusDeep with three meetings and one file
    // give 2 + 1 + 1 + 3 + 1 = 8. The detail view only asks whether the count is above 0.
    qsizetype count = schedule.fileList.size();
    if (schedule.meetingSync)
        ++count;
    if (!schedule.meetingUrl.isEmpty())
        ++count;
    if (focusDeep)
        count += focusDeep->meetingList.size() + focusDeep->fileList.size();
    return int(count);
}

CalendarScheduleDetailView::CalendarScheduleDetailView(Options options, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-schedule-detail-5b"));
    // Theme values and texts are looked up from the parent when there is one, otherwise from this
    // widget.
    const QWidget *scope = parent ? parent : this;
    const S s = windowTexts(scope);
    const auto space = vexoSpace(scope);
    // Refers into the by-value options, so it is valid only until the constructor returns; nothing
    // that runs later may capture it by reference.
    const CalendarSchedule &schedule = options.schedule;
    auto *outer = new QVBoxLayout(this); // owned by this
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, and with the horizontal bar off the content has to
    // fit or wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(list); // owned by list
    const int card = rounded(space.insetCard());
    column->setContentsMargins(card, card, card, rounded(space.sectionDefault()));
    column->setSpacing(0);

    if (const std::optional<QString> notice = calendarScheduleSyncNotice(s, schedule.pendingSyncStatus)) {
        auto *banner = new VexoBanner({.title = *notice,
                                       .tone = VexoTone::warning,
                                       .icon = QStringLiteral("assets/icons/vexo/warning.svg")},
                                      nullptr, list);
        banner->setObjectName(QStringLiteral("calendar-entry-sync-pending"));
        column->addWidget(banner);
        column->addSpacing(12);
    }
    const CalendarTextContext context = calendarTextContext(scope);
    QString tag = context.localeName;
    // Turns a locale name such as "de_DE" into the tag form "de-DE" for the time formatter.
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString time =
        formatCalendarScheduleDetailTime(s, schedule.startTime, schedule.endTime, schedule.isDaily, tag);
    column->addWidget(new CalendarEntryScheduleDetailHeader(schedule, time, list));
    column->addSpacing(8);

    m_record = new VexoButton(s.calendarStartRecordingAutoLink(), options.onStartRecording,
                              {.variant = VexoButtonVariant::accent, .size = VexoControlSize::sm, .fullWidth = true}, list);
    m_record->setObjectName(QStringLiteral("calendar-entry-start-recording"));
    m_record->setLeading(new VexoIcon(QStringLiteral("assets/icons/vexo/mic.svg")));
    // Without a callback the button stays visible but disabled.
    m_record->setEnabled(bool(options.onStartRecording));
    column->addWidget(m_record);

    const bool ready = detailBriefReady(schedule);
    // Structured advice or a non-blank suggestion text is enough to count as advice.
    const bool hasAdvice = schedule.aiDetail.hasContent() || !schedule.aiSuggestion.trimmed().isEmpty();
    if (!ready) {
        column->addSpacing(12);
        // Generating is offered only while there is no advice and no request is running. Otherwise
        // the card receives an empty function, so a second request cannot be started from it.
        const bool canGenerate = !hasAdvice && !options.generatingAiSuggestion;
        column->addWidget(new ScheduleAiAdviceCard({.detail = schedule.aiDetail,
                                                    .suggestion = schedule.aiSuggestion,
                                                    .generating = options.generatingAiSuggestion,
                                                    .onGenerate = canGenerate ? options.onGenerateAiSuggestion
                                                                              : std::function<void()>()},
                                                   list));
    }
    const bool deepContent = options.focusDeep && options.focusDeep->hasContent();
    const bool briefContent = schedule.meetingBrief && schedule.meetingBrief->hasDisplayContent();
    // The card appears when either source has content. Loading alone shows it only when the brief
    // is ready; while it is not ready, the advice card already fills this place.
    if (briefContent || deepContent || (options.isLoadingFocusDeep && ready)) {
        column->addWidget(new ScheduleMeetingBriefCard(
            {.brief = briefContent ? schedule.meetingBrief : std::nullopt,
             .focusDeep = deepContent ? options.focusDeep : std::nullopt,
             .loading = options.isLoadingFocusDeep,
             .onReload = ready ? options.onReloadFocusDeep : std::function<void()>()},
            list));
    }
    if (calendarScheduleResourceCount(schedule, options.focusDeep) > 0)
        column->addWidget(new ScheduleResourcesCard({.schedule = schedule,
                                                     .focusDeep = deepContent ? options.focusDeep : std::nullopt,
                                                     .onOpenMeeting = options.onOpenRelatedMeeting,
                                                     .launcher = options.launcher},
                                                    list));
    // The two task lists are not merged: a non-empty list from focusDeep replaces the schedule's
    // own, which is otherwise used as it is.
    const QList<CalendarLinkedTask> tasks = options.focusDeep && !options.focusDeep->relatedTaskList.isEmpty()
                                                ? options.focusDeep->relatedTaskList
                                                : schedule.relatedTaskList;
    if (!tasks.isEmpty())
        column->addWidget(new ScheduleRelatedTasksCard(tasks, list));
    // Notes made only of whitespace count as none and add no card.
    if (const QString notes = schedule.remark.trimmed(); !notes.isEmpty()) {
        auto *card = new ScheduleTextCard(s.calendarNotes(), notes, list);
        card->setObjectName(QStringLiteral("calendar-schedule-notes"));
        column->addWidget(card);
    }
    // Takes up the spare height when the content is shorter than the viewport, so the cards stay
    // at the top instead of spreading out.
    column->addStretch(1);
    // Set only after the column is filled; the scroll area takes ownership of list here.
    scroll->setWidget(list);
    makeScrollAreaSeeThrough(scroll);
    outer->addWidget(scroll, 1);

    // A read-only schedule gets no footer, so m_delete stays null and callers of deleteButton()
    // must check for that.
    if (!schedule.isReadOnly) {
        auto *footer = new QWidget(this);
        auto *footerColumn = new QVBoxLayout(footer); // owned by footer
        footerColumn->setContentsMargins(16, 8, 16, 16);
        // While saving, the button loses its callback as well as being disabled, so no path
        // through it can start a delete.
        m_delete = new VexoButton(s.calendarDeleteEvent(), options.saving ? std::function<void()>() : options.onDelete,
                                  {.variant = VexoButtonVariant::danger, .size = VexoControlSize::sm, .fullWidth = true},
                                  footer);
        m_delete->setObjectName(QStringLiteral("calendar-entry-delete"));
        m_delete->setEnabled(!options.saving);
        footerColumn->addWidget(m_delete);
        outer->addWidget(footer);
    }
}

CalendarScheduleDetailSkeleton::CalendarScheduleDetailSkeleton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-detail-skeleton"));
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto *first = new VexoSkeleton({.height = 28}, this);
    auto *firstRow = new QHBoxLayout(); // owned by column
    // Stretch factors of 76 and 24 make the first block about three quarters of the row, like a
    // title line, while the blocks below take the full width.
    firstRow->addWidget(first, 76);
    firstRow->addStretch(24);
    column->addLayout(firstRow);
    column->addWidget(new VexoSkeleton({.height = 120}, this));
    column->addWidget(new VexoSkeleton({.height = 180}, this));
    column->addStretch(1);
}

CalendarScheduleDetailUnavailable::CalendarScheduleDetailUnavailable(std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
{
    // Called with no parent, the view looks up its texts through itself.
    const S s = windowTexts(parent ? parent : this);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(detailEmptyStateView("calendar-detail-unavailable", s.calendarDetailUnavailableTitle(),
                                     s.calendarDetailUnavailableMessage(), "calendar-detail-back",
                                     s.calendarBackToCalendar(), std::move(onBack), this));
}

CalendarScheduleDetailLoadFailed::CalendarScheduleDetailLoadFailed(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    const S s = windowTexts(parent ? parent : this);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    // Unlike the unavailable view, the action here is a retry, and its callback is moved on to the
    // button.
    column->addWidget(detailEmptyStateView("calendar-detail-load-failed", s.calendarDetailLoadFailedTitle(),
                                     s.calendarDetailLoadFailedMessage(), "calendar-detail-retry", s.calendarRetry(),
                                     std::move(onRetry), this));
}

} // namespace vexo
