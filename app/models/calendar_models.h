/*
 * Holds the plain value records passed from the JSON layer to the rest of the calendar, with
 * CalendarAgenda as the container for a whole period. Each fromJson comes in two overloads with
 * the same result rules, one for CBOR input and one for wire values. A factory returns an optional
 * where a record can be rejected and a plain value where defaults are enough. The member defaults
 * match those the readers use, so a default-made record resembles one read from an object with
 * only its identity.
 */
#pragma once

#include "common/wire_tree.h"

#include <QDateTime>
#include <QCborMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexo {

// The calendar's core records as the schedule interface delivers them. Factories of records
// with an identity return none and set formatError to the fixed message when it is missing;
// list readers skip such elements.

struct CalendarLocationInfo
{
    QString name;
    QString location;
    // 0 also stands for a coordinate that was not sent.
    double longitude = 0;
    double latitude = 0;

    [[nodiscard]] static CalendarLocationInfo fromJson(const std::optional<QCborMap> &json);
    [[nodiscard]] static CalendarLocationInfo fromJson(const json::WireValue &json); // none unless an object
    // The trimmed name, or the trimmed location when the name is blank.
    [[nodiscard]] QString displayText() const;
    // Looks at the texts only: a location with coordinates but no text counts as empty.
    [[nodiscard]] bool isEmpty() const { return name.trimmed().isEmpty() && location.trimmed().isEmpty(); }
    [[nodiscard]] QCborMap toJson() const;

    bool operator==(const CalendarLocationInfo &) const = default;
};

struct CalendarAiDetail
{
    QString aiType;
    QString title;
    QStringList highLightList;

    [[nodiscard]] static CalendarAiDetail fromJson(const std::optional<QCborMap> &json);
    [[nodiscard]] static CalendarAiDetail fromJson(const json::WireValue &json); // none unless an object
    [[nodiscard]] bool hasContent() const { return !aiType.isEmpty() || !title.isEmpty() || !highLightList.isEmpty(); }

    bool operator==(const CalendarAiDetail &) const = default;
};

struct CalendarMeetingSync
{
    QString meetingId;
    QString meetingTitle;
    QString meetingTodoId;

    [[nodiscard]] static std::optional<CalendarMeetingSync> fromJson(const std::optional<QCborMap> &json);
    [[nodiscard]] static std::optional<CalendarMeetingSync> fromJson(const json::WireValue &json); // none unless an object
    // The factories use this test to return none for an object without any text, so a value from
    // them passes it.
    [[nodiscard]] bool hasContent() const
    {
        return !meetingId.isEmpty() || !meetingTitle.isEmpty() || !meetingTodoId.isEmpty();
    }

    bool operator==(const CalendarMeetingSync &) const = default;
};

struct CalendarMeetingBriefItem
{
    QString text;
    // Set from a flag, a status number or a status word; items sent as bare text keep false.
    bool completed = false;

    bool operator==(const CalendarMeetingBriefItem &) const = default;
};

struct CalendarMeetingBrief
{
    // Values 1 and 2 make the brief displayable even with no summary and no items.
    qint64 meetingBriefStatus = 0;
    QString summary;
    QList<CalendarMeetingBriefItem> items;

    [[nodiscard]] static std::optional<CalendarMeetingBrief> fromJson(const std::optional<QCborMap> &json);
    [[nodiscard]] static std::optional<CalendarMeetingBrief> fromJson(const json::WireValue &json); // none unless an object
    [[nodiscard]] bool hasDisplayContent() const;

    bool operator==(const CalendarMeetingBrief &) const = default;
};

// Needs a uid or a name to be read; the other fields may be empty or 0.
struct CalendarAttachment
{
    QString uid;
    QString name;
    qint64 size = 0;
    QString type;
    QString url;
    QString thumbUrl;

    [[nodiscard]] static std::optional<CalendarAttachment> fromJson(const QCborMap &json, QString *formatError = nullptr);
    [[nodiscard]] static std::optional<CalendarAttachment> fromJson(const json::WireValue &json, QString *formatError = nullptr);

    bool operator==(const CalendarAttachment &) const = default;
};

// Has no required identity, so both texts may be empty after reading.
struct CalendarAttendee
{
    QString name;
    QString email;

    [[nodiscard]] static CalendarAttendee fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarAttendee fromJson(const json::WireValue &json);

    bool operator==(const CalendarAttendee &) const = default;
};

struct CalendarLinkedTask
{
    QString taskId;
    QString title;
    // None when no time could be read, unlike CalendarTask::endTime, which then holds the epoch.
    std::optional<QDateTime> endTime;
    qint64 status = 0;

    [[nodiscard]] static std::optional<CalendarLinkedTask> fromJson(const QCborMap &json, QString *formatError = nullptr);
    [[nodiscard]] static std::optional<CalendarLinkedTask> fromJson(const json::WireValue &json, QString *formatError = nullptr);

    bool operator==(const CalendarLinkedTask &) const = default;
};

struct CalendarSchedule
{
    QString scheduleId;
    QString scheduleRuleId;
    QString title;
    // -1 when no type was sent, as 0 may be a real value.
    qint64 type = -1;
    // Instants, in UTC when sent as epoch times: shown through toLocalTime().
    QDateTime startTime;
    // Equal to startTime when no end was sent, which scheduleDaySegment treats as having no
    // length.
    QDateTime endTime;
    qint64 status = 0; // 3: cancelled
    qint64 tag = 0; // 2: conflict
    QString icon;
    QString auxiliaryInfo;
    // When not sent, filled from the title in aiDetail or else its first highlight, so it can
    // repeat text found there.
    QString aiSuggestion;
    CalendarAiDetail aiDetail;
    bool isRemind = false;
    bool hasConflict = false;
    QString conflictSuggestion;
    bool isSysSync = false;
    // Decides the list in CalendarAgenda: a schedule with this flag is moved out of the timed
    // ones.
    bool isDaily = false;
    bool isReadOnly = false;
    bool isRepeat = false;
    QStringList repeatTime;
    QString repeatUnit;
    // Together with remindUnit this is the reminder used when none was sent; isRemind is read
    // separately and is not derived from it.
    qint64 remindTime = 10;
    QString remindUnit = QStringLiteral("MM");
    bool isCreateAiSuggestion = false;
    QString participant;
    // Set for both forms of location, whereas locationInfo is filled only when an object was sent.
    QString locationText;
    CalendarLocationInfo locationInfo;
    QString remark;
    QList<CalendarAttachment> fileList;
    std::optional<CalendarMeetingSync> meetingSync;
    std::optional<CalendarMeetingBrief> meetingBrief;
    QList<CalendarLinkedTask> relatedTaskList;
    QString meetingUrl;
    // Kept as received. Times, participant, meeting link, files, attendees and meeting sync are
    // also looked up here when the outer record lacks them.
    QCborMap data;
    QList<CalendarAttendee> attendeeList;
    qint64 pendingSyncStatus = 0;
    // The first non-empty answer in the attendee list, as sent; attendanceFromRsvp turns the word
    // into a state.
    std::optional<QString> rsvpStatus;
    bool isDeleted = false;

    [[nodiscard]] static std::optional<CalendarSchedule> fromJson(const QCborMap &json, QString *formatError = nullptr);
    [[nodiscard]] static std::optional<CalendarSchedule> fromJson(const json::WireValue &json, QString *formatError = nullptr);

    // Compares every field, including the raw data map, so a difference in data alone makes two
    // schedules unequal.
    bool operator==(const CalendarSchedule &) const = default;
};

struct CalendarTask
{
    QString taskId;
    QString title;
    // Holds the epoch when no time was sent, so a date in 1970 usually means there is none.
    QDateTime endTime;
    qint64 status = 0;
    bool isRemind = false;
    qint64 remindTime = 10;
    QString remindUnit = QStringLiteral("MM");
    bool isCreateAiSuggestion = false;
    QString aiSuggestion;
    QString participant;
    QString remark;

    [[nodiscard]] static std::optional<CalendarTask> fromJson(const QCborMap &json, QString *formatError = nullptr);
    [[nodiscard]] static std::optional<CalendarTask> fromJson(const json::WireValue &json, QString *formatError = nullptr);
};

struct CalendarBriefing
{
    QString tips;
    QString summaryText;
    QString title;
    QString description;
    QList<double> loadValList; // each in [0, 1]

    [[nodiscard]] static CalendarBriefing fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarBriefing fromJson(const json::WireValue &json);
    // True for any non-empty text or a load above 0.
    [[nodiscard]] bool hasContent() const;
};

// The schedules, all-day schedules and tasks of a period, each sorted by time.
struct CalendarAgenda
{
    // Set only when the briefing chosen has content, so a value here can be shown without a
    // further check.
    std::optional<CalendarBriefing> briefing;
    QList<CalendarSchedule> scheduleList;
    // Joins the all-day schedules sent as their own list with those flagged isDaily among the
    // timed ones. The two sources are not compared, so a schedule sent in both appears twice.
    QList<CalendarSchedule> dailyScheduleList;
    QList<CalendarTask> taskList;

    // Never fails: schedules and tasks without identity are skipped, and a time beyond the
    // representable range reads as no time instead of failing the whole agenda.
    [[nodiscard]] static CalendarAgenda fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarAgenda fromJson(const json::WireValue &json);
};

} // namespace vexo
