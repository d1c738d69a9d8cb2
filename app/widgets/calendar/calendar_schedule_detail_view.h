#pragma once

#include "models/calendar_entry_draft.h"
#include "models/calendar_models.h"
#include "utils/external_url.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoButton;

// The read-only detail of one schedule: sync notice, header, the recording button, the advice,
// preparation, resources, related-task and notes cards in a scrolling list, and the delete button
// below it for a schedule the user may change. Built again from the entry page's state.
class CalendarScheduleDetailView : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        CalendarSchedule schedule;
        std::optional<CalendarFocusDeep> focusDeep;
        bool generatingAiSuggestion = false;
        bool isLoadingFocusDeep = false;
        bool saving = false;
        std::function<void()> onStartRecording;
        std::function<void(const QString &meetingId, const QString &title)> onOpenRelatedMeeting;
        std::function<void()> onGenerateAiSuggestion;
        std::function<void()> onReloadFocusDeep;
        std::function<void()> onDelete;
        ExternalUrlLauncher launcher; // none: the desktop's handler
    };

    explicit CalendarScheduleDetailView(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoButton *deleteButton() const { return m_delete; }
    [[nodiscard]] VexoButton *recordButton() const { return m_record; }

private:
    VexoButton *m_delete = nullptr;
    VexoButton *m_record = nullptr;
};

// The notice of a schedule saved here but not yet in the external calendar; none for 0.
[[nodiscard]] std::optional<QString> calendarScheduleSyncNotice(const class S &texts, qint64 pendingSyncStatus);
// How many resource rows the resources card could list before its limit.
[[nodiscard]] int calendarScheduleResourceCount(const CalendarSchedule &schedule,
                                                const std::optional<CalendarFocusDeep> &focusDeep);

// While the detail loads: three placeholder blocks.
class CalendarScheduleDetailSkeleton : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarScheduleDetailSkeleton(QWidget *parent = nullptr);
};

// A schedule that was deleted, cancelled or cannot be seen; the action goes back to the calendar.
class CalendarScheduleDetailUnavailable : public QWidget
{
    Q_OBJECT

public:
    CalendarScheduleDetailUnavailable(std::function<void()> onBack, QWidget *parent = nullptr);
};

// The last detail load failed; the action retries the same schedule.
class CalendarScheduleDetailLoadFailed : public QWidget
{
    Q_OBJECT

public:
    CalendarScheduleDetailLoadFailed(std::function<void()> onRetry, QWidget *parent = nullptr);
};

} // namespace vexo
