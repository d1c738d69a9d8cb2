/*
 * Declares the calendar records that are exchanged as maps: a SystemCalendarVal holds one calendar
 * and its schedules, and each schedule holds its texts, times, recurrence, reminders and attendees
 * as nested records. Reading cannot fail as a whole, since fromJson returns a plain record and
 * problems show up as empty fields. Callers therefore have to test each optional before use.
 * SystemCalendarListItem is a separate, flat record that has toJson but no fromJson.
 */
#pragma once

#include "common/wire_tree.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// Schedules the server asks to mirror into the device's own calendar. Every field is
// optional; a field of the wrong JSON type reads as absent instead of failing the whole value.
// toJson writes only the fields that are present.

struct SystemCalendarInfo
{
    std::optional<QString> calendarId;
    std::optional<QString> name;
    // Three states: true, false and not stated. Code that needs a plain answer has to choose a
    // default for the last one.
    std::optional<bool> isReadOnly;
    std::optional<QString> accountName;
    std::optional<QString> accountType;

    [[nodiscard]] static SystemCalendarInfo fromJson(const QCborMap &json);
    [[nodiscard]] static SystemCalendarInfo fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

// Filled by position in readSysScheduleBasicInfo, so the declaration order is part of the
// contract.
struct SysScheduleBasicInfo
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> url;
    std::optional<QString> appMemo;
    std::optional<QString> locationName;
    // The two coordinates are read independently, so one can be present without the other; check
    // both before using them as a place.
    std::optional<double> longitude;
    std::optional<double> latitude;

    [[nodiscard]] static SysScheduleBasicInfo fromJson(const QCborMap &json);
    [[nodiscard]] static SysScheduleBasicInfo fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

// Filled by position. The times and the time zone are kept as text and are not parsed or checked
// here.
struct SysScheduleInfo
{
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    // Not optional: the reader sets it from two alternative keys and stores false when neither is
    // true, so an unstated flag cannot be told from a stated false.
    bool isAllDay = false; // always written
    std::optional<QString> ianaTimezone;

    [[nodiscard]] static SysScheduleInfo fromJson(const QCborMap &json);
    [[nodiscard]] static SysScheduleInfo fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

struct SysScheduleRecurrenceEnd
{
    std::optional<qint64> type; // 1: after a count, 2: on a date
    // Text whatever the type is, so a count has to be converted by the code that uses it.
    std::optional<QString> value;

    [[nodiscard]] static SysScheduleRecurrenceEnd fromJson(const QCborMap &json);
    [[nodiscard]] static SysScheduleRecurrenceEnd fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

// Numbers are stored as read, without range checks; an interval of 0 or a weekday of 9 would come
// through unchanged.
struct SysScheduleRecurrence
{
    std::optional<qint64> frequency;
    std::optional<qint64> interval;
    // Two levels of optional: the outer one is empty when the key held no array, an inner one when
    // that element gave no number. Test each entry before using it.
    std::optional<QList<std::optional<qint64>>> daysOfWeek; // 1 Monday to 7 Sunday
    std::optional<SysScheduleRecurrenceEnd> endCondition;

    [[nodiscard]] static SysScheduleRecurrence fromJson(const QCborMap &json);
    [[nodiscard]] static SysScheduleRecurrence fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

// An attendee read from an empty map is kept with all three fields empty, so neither name nor
// email can be taken for granted.
struct SysScheduleAttendee
{
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<qint64> role;

    [[nodiscard]] static SysScheduleAttendee fromJson(const QCborMap &json);
    [[nodiscard]] static SysScheduleAttendee fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

struct SysScheduleExtInfo
{
    std::optional<qint64> availability; // 1 free, 2 tentative, 3 unavailable, other busy
    std::optional<QString> status;
    std::optional<QString> sourceApp;

    [[nodiscard]] static SysScheduleExtInfo fromJson(const QCborMap &json);
    [[nodiscard]] static SysScheduleExtInfo fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

// Filled by field name in the reader, so fields may be reordered freely. The two ids are
// independent optionals, and either may be missing.
struct SysScheduleVal
{
    std::optional<QString> cloudEventId;
    std::optional<QString> localSystemId;
    std::optional<qint64> version;
    std::optional<SysScheduleBasicInfo> basicInfo;
    std::optional<SysScheduleInfo> scheduleInfo;
    std::optional<SysScheduleRecurrence> recurrence;
    // Entries can be empty, as in daysOfWeek. A present empty list differs from an absent one and
    // is written as an empty array.
    std::optional<QList<std::optional<qint64>>> reminders; // minutes before the start
    // Holds only the elements that were maps, so its size may be below that of the source array.
    std::optional<QList<SysScheduleAttendee>> attendees;
    std::optional<SysScheduleExtInfo> extInfo;

    [[nodiscard]] static SysScheduleVal fromJson(const QCborMap &json);
    [[nodiscard]] static SysScheduleVal fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

// The top of the record tree. The calendar and the schedule list are independent: one can be
// present while the other is absent.
struct SystemCalendarVal
{
    std::optional<SystemCalendarInfo> calendarInfo;
    std::optional<QList<SysScheduleVal>> scheduleList;

    [[nodiscard]] static SystemCalendarVal fromJson(const QCborMap &json);
    [[nodiscard]] static SystemCalendarVal fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

// A device calendar of the per-user list kept in the preferences store.
struct SystemCalendarListItem
{
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<bool> isReadOnly;
    std::optional<bool> isDefault;
    std::optional<QString> color;
    std::optional<QString> accountName;
    std::optional<QString> accountType;
    std::optional<bool> selected;

    // All eight keys, null for absent values.
    [[nodiscard]] QCborMap toJson() const;
};

} // namespace vexo
