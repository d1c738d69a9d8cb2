#pragma once

#include "models/calendar_entry_draft.h"
#include "models/calendar_models.h"
#include "utils/external_url.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// The icon of an attachment's media type, as stored (case-sensitive).
[[nodiscard]] QString scheduleAttachmentIcon(const QString &mediaType);
// "512 B", "1.5 KB", "4.8 MB"; empty for zero or less.
[[nodiscard]] QString fileSizeLabel(qint64 bytes);

// The schedule's key resources: attachments, the linked meeting record, the online meeting link,
// and the deep preparation's meetings and files; at most three rows. Links leave the app only
// as http or https.
class ScheduleResourcesCard : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        CalendarSchedule schedule;
        std::optional<CalendarFocusDeep> focusDeep;
        std::function<void(const QString &meetingId, const QString &title)> onOpenMeeting;
        ExternalUrlLauncher launcher; // none: the desktop's handler
    };

    explicit ScheduleResourcesCard(Options options, QWidget *parent = nullptr);

    // Every row the card could show, before its limit of three.
    [[nodiscard]] int collectedRows() const { return m_collected; }

private:
    int m_collected = 0;
};

// The first three related tasks as tick rows; nothing for an empty list.
class ScheduleRelatedTasksCard : public QWidget
{
    Q_OBJECT

public:
    explicit ScheduleRelatedTasksCard(const QList<CalendarLinkedTask> &tasks, QWidget *parent = nullptr);
};

} // namespace vexo
