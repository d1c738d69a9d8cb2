/*
 * Turns a schedule's links and linked tasks into two small sections, both drawn by
 * ScheduleInfoListCard. ScheduleResourcesCard collects rows from several sources in a fixed order,
 * and ScheduleRelatedTasksCard makes a checklist of tasks. Both show three rows at most, and hide
 * themselves without a heading when there are none. What a tap does is settled while the rows are
 * built: an empty function leaves the row deaf to the pointer.
 */
#include "widgets/calendar/schedule_resources_card.h"

#include "utils/format_calendar_localized.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_widget_support.h"
#include "widgets/calendar/schedule_info_list_card.h"
#include "widgets/desktop_url_launcher.h"

#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

const QString kResourceRecordingIcon = QStringLiteral("assets/icons/vexo/filetype-recording.svg");
const QString kResourceVideoIcon = QStringLiteral("assets/icons/vexo/video-meet.svg");

// An empty url gives an empty function, and the row then ignores the pointer. The closure copies
// launcher and url because it runs after the constructor's options are gone. With no launcher set,
// openExternalUrlOnDesktop() is used.
std::function<void()> resourceLinkOpener(const ExternalUrlLauncher &launcher, const QString &url)
{
    if (url.isEmpty())
        return {};
    return [launcher, url] {
        if (launcher)
            openExternalUrl(launcher, url, ExternalUrlKind::Web);
        else
            openExternalUrlOnDesktop(url, ExternalUrlKind::Web);
    };
}

// One decimal, halves rounded up.
QString resourceOneDecimal(double value) { return QString::number(std::floor(value * 10 + 0.5) / 10, 'f', 1); }

} // namespace

QString scheduleAttachmentIcon(const QString &mediaType)
{
    // The first match wins. A type that fits no branch, an empty one included, gets the plain file
    // icon, which PDFs share.
    if (mediaType.startsWith(QLatin1String("image/")))
        return QStringLiteral("assets/icons/vexo/album.svg");
    if (mediaType.contains(QLatin1String("pdf")))
        return QStringLiteral("assets/icons/vexo/filetype-file.svg");
    if (mediaType.startsWith(QLatin1String("audio/")))
        return kResourceRecordingIcon;
    if (mediaType.startsWith(QLatin1String("video/")))
        return kResourceVideoIcon;
    return QStringLiteral("assets/icons/vexo/filetype-file.svg");
}

// Units step by 1024: 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB". Zero or
// less gives an empty text.
QString fileSizeLabel(qint64 bytes)
{
    if (bytes <= 0)
        return {};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return resourceOneDecimal(double(bytes) / 1024) + QStringLiteral(" KB");
    return resourceOneDecimal(double(bytes) / 1048576) + QStringLiteral(" MB");
}

// The order of the blocks below matters, since the list is cut to three: the schedule's own files
// come first, then its synced meeting and online link, and last the meetings and files of the deep
// preparation. With three files attached, a meeting link is counted but not shown.
ScheduleResourcesCard::ScheduleResourcesCard(Options options, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-schedule-resources"));
    const S s = windowTexts(parent ? parent : this);
    QList<ScheduleInfoListItem> rows;
    const auto fileRow = [&](const CalendarAttachment &file, const QString &title) {
        rows.append({.title = title,
                     .kind = ScheduleInfoListItemKind::file,
                     .icon = scheduleAttachmentIcon(file.type),
                     .trailing = fileSizeLabel(file.size),
                     .onTap = resourceLinkOpener(options.launcher, file.url)});
    };
    // The handler receives the stored title, not the fallback a row shows when that title is
    // empty. Handler and arguments are copied so that they outlive the constructor.
    const auto meetingTap = [&](const QString &meetingId, const QString &title) -> std::function<void()> {
        if (meetingId.isEmpty() || !options.onOpenMeeting)
            return {};
        return [open = options.onOpenMeeting, meetingId, title] { open(meetingId, title); };
    };
    const CalendarSchedule &schedule = options.schedule;
    for (const CalendarAttachment &file : schedule.fileList)
        fileRow(file, file.name.isEmpty() ? s.calendarUntitledAttachment() : file.name);
    if (schedule.meetingSync) {
        const CalendarMeetingSync &sync = *schedule.meetingSync;
        rows.append({.title = sync.meetingTitle.isEmpty() ? s.calendarLinkMeetingRecords() : sync.meetingTitle,
                     .kind = ScheduleInfoListItemKind::meeting,
                     .icon = kResourceRecordingIcon,
                     .trailing = s.calendarMeetingRecord(),
                     .onTap = meetingTap(sync.meetingId, sync.meetingTitle)});
    }
    if (!schedule.meetingUrl.isEmpty())
        rows.append({.title = s.calendarOnlineMeetingLink(),
                     .kind = ScheduleInfoListItemKind::meeting,
                     .icon = kResourceVideoIcon,
                     .trailing = s.calendarLinked(),
                     .onTap = resourceLinkOpener(options.launcher, schedule.meetingUrl.trimmed())});
    if (options.focusDeep) {
        for (const CalendarFocusDeepMeeting &meeting : options.focusDeep->meetingList)
            rows.append({.title = meeting.meetingTitle.isEmpty() ? s.calendarRelatedMeetings() : meeting.meetingTitle,
                         .kind = ScheduleInfoListItemKind::meeting,
                         .icon = kResourceRecordingIcon,
                         .trailing = s.calendarMeetingRecord(),
                         .onTap = meetingTap(meeting.meetingId, meeting.meetingTitle)});
        for (const CalendarAttachment &file : options.focusDeep->fileList)
            fileRow(file, file.name);
    }
    // Counted before the cut, so five finds store 5 while three rows appear.
    m_collected = int(rows.size());
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (rows.isEmpty()) {
        hide();
        return;
    }
    rows = rows.mid(0, 3);
    column->addWidget(new VexoSectionLabel(s.calendarLinks(), 24, 8, this));
    column->addWidget(new ScheduleInfoListCard(std::move(rows), this));
}

ScheduleRelatedTasksCard::ScheduleRelatedTasksCard(const QList<CalendarLinkedTask> &tasks, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar-schedule-related-tasks"));
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (tasks.isEmpty()) {
        hide();
        return;
    }
    const QWidget *scope = parent ? parent : this;
    const S s = windowTexts(scope);
    const CalendarTextContext context = calendarTextContext(scope);
    QList<ScheduleInfoListItem> rows;
    // With fewer than three tasks, mid() returns those there are.
    for (const CalendarLinkedTask &task : tasks.mid(0, 3)) {
        // A task with no end time leaves due unset, and its row then has no trailing label.
        std::optional<QString> due;
        if (task.endTime)
            due = formatCalendarMonthDayLabel(context, task.endTime->toLocalTime());
        // Status 2 is the one shown ticked. No onTap is set, so the checklist displays state and
        // cannot change it.
        rows.append({.title = task.title.isEmpty() ? s.calendarLinkedTaskFallback() : task.title,
                     .kind = ScheduleInfoListItemKind::multiSelect,
                     .ticked = task.status == 2,
                     .trailing = due});
    }
    column->addWidget(new VexoSectionLabel(s.calendarRelatedTasks(), 24, 8, this));
    column->addWidget(new ScheduleInfoListCard(std::move(rows), this));
}

} // namespace vexo
