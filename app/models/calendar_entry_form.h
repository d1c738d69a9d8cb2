#pragma once

#include "models/calendar_entry_draft.h"
#include "models/calendar_models.h"

#include <QCborMap>
#include <QCborValue>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace vexo {

// kept: the schedule's own rule or reminder, which no option shows exactly (every two weeks, 45
// minutes before); it is sent back unchanged unless the user picks another option.
// What the entry page edits: only schedules.
enum class CalendarEntryKind { schedule };

enum class CalendarEntryRepeat { none, daily, weekly, monthly, yearly, kept };
enum class CalendarEntryReminder {
    none,
    atStart,
    fiveMinutes,
    tenMinutes,
    fifteenMinutes,
    thirtyMinutes,
    oneHour,
    twoHours,
    kept
};

// One choice of the form's option lists: the identifier doubles as the label key and the tests' key.
template <typename T>
struct CalendarEntryOption
{
    QString identifier;
    T value;
};

struct CalendarEntryTypeOption
{
    QString identifier;
    int value = -1;
    QString icon;
};

// The type tabs in order (movie has none), and the entry of a type code (movie for 3, else regular).
[[nodiscard]] const QList<CalendarEntryTypeOption> &calendarEntryTypeTabs();
[[nodiscard]] CalendarEntryTypeOption calendarEntryTypeOptionFor(qint64 code);
[[nodiscard]] const QList<CalendarEntryOption<CalendarEntryRepeat>> &calendarEntryRepeatOptions();
[[nodiscard]] const QList<CalendarEntryOption<CalendarEntryReminder>> &calendarEntryReminderOptions();
[[nodiscard]] const QList<CalendarEntryOption<QString>> &calendarEntryHeartRateOptions();
[[nodiscard]] const QList<CalendarEntryOption<int>> &calendarEntrySportDurationOptions();
// The heart-rate identifier of a stored zone value; a value off the table comes back as it is.
[[nodiscard]] QString calendarEntryHeartRateIdentifier(const QString &zone);
// An integer, a truncated real, or a text holding a decimal integer; none otherwise.
[[nodiscard]] std::optional<qint64> calendarEntryDataInt(const QCborValue &value);
[[nodiscard]] QList<CalendarMeetingReference> calendarEntryMeetingReferencesFromData(const QCborValue &value);

// The meeting notes picker's selection: a tap removes a selected id, or adds one while fewer
// than ten are selected (a schedule that already links more keeps them until they are cleared).
inline constexpr int kCalendarMaxMeetingReferences = 10;
void calendarToggleMeetingReference(QStringList &selectedIds, const QString &meetingId);
// The offered references whose id is selected, in the offered order.
[[nodiscard]] QList<CalendarMeetingReference> calendarChosenMeetingReferences(
    const QList<CalendarMeetingReference> &offered, const QStringList &selectedIds);

// One attachment row of the form. id tells rows apart while uploads run.
struct CalendarEntryAttachmentItem
{
    quint64 id = 0;
    QString localPath; // empty for an attachment the schedule already had
    QString name;
    qint64 size = 0;
    QString mimeType;
    std::optional<CalendarDraftAttachment> attachment;
    bool isUploading = false;
    double progress = 0;
    std::optional<QString> error;

    [[nodiscard]] static CalendarEntryAttachmentItem uploaded(const CalendarDraftAttachment &attachment);
};

// Why a save is refused before its draft is even built.
enum class CalendarEntrySubmitBlock { flightNumber, trainNumber, stations, attachmentUploading, attachmentFailed };

// The facts of a schedule's own type that its detail lists, in the form's order.
enum class CalendarScheduleFact
{
    exerciseDuration,
    heartRateZone,
    cinema,
    flightNumber,
    trainNumber,
    departureStation,
    arrivalStation,
    seat,
    boardingGate,
    ticketGate,
};

struct CalendarScheduleTypeFact
{
    CalendarScheduleFact fact;
    // As stored, trimmed; minutes for the exercise duration, the zone value for the heart rate.
    QString value;

    bool operator==(const CalendarScheduleTypeFact &) const = default;
};

// The type data of a schedule of type code that has a value, read as the form reads it (the
// older gate keys included); none for a type without fields of its own. A meeting's link is
// left to the resources the detail lists.
[[nodiscard]] QList<CalendarScheduleTypeFact> calendarScheduleTypeFacts(qint64 type, const QCborMap &data);

// A start, an end and the all-day flag while a picker moves them.
struct CalendarEntryTimeChoice
{
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;

    // Equal instants are no range.
    [[nodiscard]] bool isValid() const { return end > start; }
    // A new start pushes an end that is no longer after it: to 23:59 of that day when all day,
    // else one hour on. A new end moves nothing else.
    void applyStart(const QDateTime &value);
    void applyEnd(const QDateTime &value) { end = value; }
    // The last day an all-day range covers: its end may be 23:59 of that day or the midnight after it.
    [[nodiscard]] QDate lastDay() const;
    // Moves an all-day range's last day, keeping how its end is written (23:59 or the next midnight),
    // so an untouched end goes back to the server unchanged.
    void applyLastDay(const QDate &day);

    bool operator==(const CalendarEntryTimeChoice &) const = default;
};

// The entry page's edit form without its widgets: the values, the option rules, the draft it
// sends. An edit starts from the schedule's own draft; what the user leaves alone goes back as it
// came (a rule or reminder no option shows, a type code the form does not know, its data and icon).
class CalendarEntryForm
{
public:
    static constexpr int kMaxAttachments = 10;

    void initialize(const CalendarEntryDraft &draft);
    [[nodiscard]] CalendarEntryDraft draft() const;
    [[nodiscard]] QCborMap scheduleData() const;
    // The checks that run before the draft's own validation, first failing one.
    [[nodiscard]] std::optional<CalendarEntrySubmitBlock> submitBlock() const;

    // Text fields, as typed.
    QString title;
    QString participant;
    QString locationName;
    QString locationAddress;
    QString notes;
    QString meetingUrl;
    QString cinemaInfo;
    QString movieSeat;
    QString flightNo;
    QString flightSeat;
    QString boardingGate;
    QString trainNo;
    QString departureStation;
    QString arrivalStation;
    QString trainSeat;
    QString ticketGate;
    QString heartRateZone;
    QList<CalendarMeetingReference> meetingReferences;
    bool isCreateAiSuggestion = false;
    double longitude = 0;
    double latitude = 0;

    [[nodiscard]] const QDateTime &startTime() const { return m_start; }
    [[nodiscard]] const QDateTime &endTime() const { return m_end; }
    [[nodiscard]] bool isAllDay() const { return m_allDay; }
    [[nodiscard]] CalendarEntryKind entryKind() const { return m_entryKind; }
    [[nodiscard]] int scheduleType() const { return m_type; }
    [[nodiscard]] int loadedScheduleType() const { return m_loadedType; }
    [[nodiscard]] int sportDurationMinutes() const { return m_sportMinutes; }
    [[nodiscard]] CalendarEntryRepeat repeatOption() const { return m_repeat; }
    [[nodiscard]] CalendarEntryReminder reminderOption() const { return m_reminder; }
    // The times of day all day gives back when it is switched off.
    [[nodiscard]] QTime lastStartTimeOfDay() const { return m_lastStartTimeOfDay; }
    [[nodiscard]] QTime lastEndTimeOfDay() const { return m_lastEndTimeOfDay; }
    // The schedule's own data as filled, sent back under what the form writes while the type stays.
    [[nodiscard]] const QCborMap &loadedTypeData() const { return m_loadedTypeData; }
    // The schedule the form was filled from, for the label of a kept rule or reminder.
    [[nodiscard]] const CalendarEntryDraft &base() const { return m_base; }

    void changeScheduleType(int code);
    void setAllDay(bool allDay);
    void setTimes(const QDateTime &start, const QDateTime &end, bool allDay);
    // A new start pushes an end that is no longer after it: to 23:59 of that day when all day,
    // else one hour on. A new end moves nothing else.
    void applyStart(const QDateTime &start);
    void applyEnd(const QDateTime &end) { m_end = end; }
    void setRepeatOption(CalendarEntryRepeat repeat) { m_repeat = repeat; }
    void setReminderOption(CalendarEntryReminder reminder) { m_reminder = reminder; }
    // Also moves the end to start plus the chosen minutes.
    void chooseSportDuration(int minutes);
    // Flight and train: the start moves to day at its own time of day; the length stays (1 h when none).
    void chooseTravelDate(const QDate &day);

    [[nodiscard]] const QList<CalendarEntryAttachmentItem> &attachments() const { return m_attachments; }
    [[nodiscard]] const CalendarEntryAttachmentItem *attachment(quint64 id) const;
    // A picked file, not yet uploading; its id.
    quint64 addPickedAttachment(const QString &path, const QString &name, qint64 size, const QString &mimeType);
    // False when the item is gone.
    bool startUpload(quint64 id);
    bool setUploadProgress(quint64 id, double progress);
    bool finishUpload(quint64 id, const std::optional<CalendarDraftAttachment> &attachment,
                      const std::optional<QString> &error);
    void removeAttachment(quint64 id);

private:
    CalendarEntryAttachmentItem *findAttachment(quint64 id);

    CalendarEntryDraft m_base;
    CalendarEntryKind m_entryKind = CalendarEntryKind::schedule;
    QDateTime m_start;
    QDateTime m_end;
    bool m_allDay = false;
    QTime m_lastStartTimeOfDay{9, 0};
    QTime m_lastEndTimeOfDay{10, 0};
    int m_type = -1;
    int m_loadedType = -1;
    bool m_typeChanged = false;
    QCborMap m_loadedTypeData;
    int m_sportMinutes = 60;
    CalendarEntryRepeat m_repeat = CalendarEntryRepeat::none;
    CalendarEntryReminder m_reminder = CalendarEntryReminder::fiveMinutes;
    QList<CalendarEntryAttachmentItem> m_attachments;
    quint64 m_nextAttachmentId = 1;
};

} // namespace vexo
