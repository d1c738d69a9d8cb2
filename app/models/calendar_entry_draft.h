/*
 * Carries a schedule and its related cards as plain values between CBOR maps and the code that
 * edits or shows them. Maps come in through the fromJson overloads, and edits go out through
 * toJson and toPutBody. toDraft turns a stored schedule into the editable draft, which
 * CalendarEntryForm takes apart and rebuilds; validationError then judges the result. The types
 * hold values only and share no state, so a copy can be edited without touching its source.
 */
#pragma once

#include "common/wire_tree.h"

#include "models/calendar_models.h"

#include <QDateTime>
#include <QCborMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexo {

struct CalendarFocusDeepRisk
{
    QString title;
    QString action;

    [[nodiscard]] static CalendarFocusDeepRisk fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarFocusDeepRisk fromJson(const json::WireValue &json);
};

struct CalendarFocusDeepMeeting
{
    QString meetingId;
    QString meetingTitle;

    [[nodiscard]] static CalendarFocusDeepMeeting fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarFocusDeepMeeting fromJson(const json::WireValue &json);
};

// The pre-meeting focus card the server prepares for a schedule.
struct CalendarFocusDeep
{
    QString title;
    QString summary;
    QStringList agendaList;
    QList<CalendarFocusDeepRisk> riskActionList;
    QList<CalendarFocusDeepMeeting> meetingList;
    QList<CalendarAttachment> fileList;
    QList<CalendarLinkedTask> relatedTaskList;

    [[nodiscard]] static CalendarFocusDeep fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarFocusDeep fromJson(const json::WireValue &json);
    [[nodiscard]] bool hasContent() const;
};

enum class CalendarEntryValidationError { titleRequired, startTimeRequired, invalidRange };

// CalendarEntryForm::draft() adds one of these for a row only when its upload has succeeded; type
// is what the form's rows call mimeType.
struct CalendarDraftAttachment
{
    QString name;
    qint64 size = 0;
    QString type;
    QString url;
    QString thumbUrl;

    [[nodiscard]] static CalendarDraftAttachment fromAttachment(const CalendarAttachment &attachment);
    // The element form of fileList in a schedule write request.
    [[nodiscard]] QCborMap toJson() const;
    friend bool operator==(const CalendarDraftAttachment &, const CalendarDraftAttachment &) = default;
};

struct CalendarMeetingReference
{
    QString meetingId;
    QString meetingTitle;

    [[nodiscard]] static CalendarMeetingReference fromJson(const QCborMap &json);
    [[nodiscard]] static CalendarMeetingReference fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
    // Compares id and title. CalendarEntryForm::scheduleData() relies on this to tell whether the
    // meeting links changed, so a new title alone counts as a change.
    friend bool operator==(const CalendarMeetingReference &, const CalendarMeetingReference &) = default;
};

// The editable form of a schedule; built only through schedule().
struct CalendarEntryDraft
{
    QString title;
    // An instant: the form converts it to local time for editing and writes the local value back.
    QDateTime startTime;
    QDateTime endTime;
    // -1 is the regular type; the form also knows 1 to 5 and leaves other codes as they came.
    qint64 type = -1;
    QString icon;
    bool isDaily = false;
    bool isRepeat = false;
    // Read together with repeatUnit: a list holding "1" with the unit "W" is the form's weekly
    // option.
    QStringList repeatTime;
    QString repeatUnit;
    bool isRemind = false;
    // Counted in remindUnit, so 1 with "H" is one hour and 15 with "MM" is fifteen minutes. Zero
    // with isRemind set means at the start, not no reminder.
    qint64 remindTime = 0;
    QString remindUnit;
    bool isCreateAiSuggestion = false;
    QString participant;
    CalendarLocationInfo locationInfo;
    QString remark;
    QList<CalendarDraftAttachment> attachments;
    // Fields that belong to the type, such as flightNo for 4 or duration for 2.
    QCborMap data;

    struct Required
    {
        QString title;
        QDateTime startTime;
        QDateTime endTime;
        bool isDaily = false;
        bool isRepeat = false;
        QStringList repeatTime;
        QString repeatUnit;
        bool isRemind = false;
        qint64 remindTime = 0;
        QString remindUnit;
        QString participant;
        QString remark;
    };
    struct Optional
    {
        qint64 type = -1;
        QString icon = QStringLiteral("![icon](General)");
        bool isCreateAiSuggestion = false;
        QString location;
        std::optional<CalendarLocationInfo> locationInfo;
        QList<CalendarDraftAttachment> attachments;
        QCborMap data;
    };
    [[nodiscard]] static CalendarEntryDraft schedule(const Required &required, const Optional &optional);
    [[nodiscard]] static CalendarEntryDraft schedule(const Required &required);

    [[nodiscard]] std::optional<CalendarEntryValidationError> validationError() const;
};

[[nodiscard]] CalendarEntryDraft toDraft(const CalendarSchedule &schedule);

// The user's calendar display preference as the server stores it.
struct CalendarSchedulePreference
{
    // Not the scale toPutBody takes, where Sunday is 7.
    qint64 firstDayOfWeek = 0; // 0: the week begins on Sunday; any other value Monday
    bool showLunarCalendar = false;

    [[nodiscard]] static CalendarSchedulePreference fromJson(const std::optional<QCborMap> &json);
    [[nodiscard]] static CalendarSchedulePreference fromJson(const json::WireValue &json); // none unless an object
    // firstWeekday 1 (Monday) to 7 (Sunday). Keys of arguments not given are left out.
    [[nodiscard]] static QCborMap toPutBody(std::optional<int> firstWeekday, std::optional<bool> showLunarCalendar);
};

} // namespace vexo
