/*
 * Takes a schedule draft apart into editable values and builds the draft to send back, along with
 * the option tables and time rules this needs. initialize() comes first for an existing schedule:
 * it keeps the draft as the base, and draft() later starts from that base and replaces what the
 * form owns. Repeat and reminder options are read and written through the same small conversion
 * tables, so an untouched rule is recognised and left as stored. scheduleData() likewise writes
 * over the loaded type data while the type is the loaded one. Attachment rows are found by id, so
 * an upload that reports after its row was removed has no effect.
 */
#include "models/calendar_entry_form.h"

#include "common/json_calendar_coercion.h"

#include <QCborArray>

#include <algorithm>

namespace vexo {

namespace {

namespace cal = json::calendar;

// The same text as the default icon in CalendarEntryDraft::Optional; keep the two in step.
const QString kGeneralIcon = QStringLiteral("![icon](General)");

// The defaults describe a schedule that does not repeat. draft() copies all three fields together,
// so choosing none also clears the old unit and interval.
struct RepeatWire
{
    bool isRepeat = false;
    QStringList repeatTime;
    QString repeatUnit;
};

// Serves both directions: draft() writes the result and repeatOptionFrom() searches by it. kept
// has no rule of its own and gives the same value as none; a kept rule survives because draft()
// does not call this while the option still equals the one read from the base.
RepeatWire repeatDraftFields(CalendarEntryRepeat repeat)
{
    const QStringList once{QStringLiteral("1")};
    switch (repeat) {
    case CalendarEntryRepeat::daily: return {true, once, QStringLiteral("D")};
    case CalendarEntryRepeat::weekly: return {true, once, QStringLiteral("W")};
    case CalendarEntryRepeat::monthly: return {true, once, QStringLiteral("M")};
    case CalendarEntryRepeat::yearly: return {true, once, QStringLiteral("Y")};
    case CalendarEntryRepeat::none:
    case CalendarEntryRepeat::kept: break;
    }
    return {};
}

// The unit stays "MM" even without a reminder, so choosing none writes 0, false and "MM".
struct ReminderWire
{
    qint64 remindTime = 0;
    bool isRemind = false;
    QString remindUnit = QStringLiteral("MM");
};

// The reminder counterpart of repeatDraftFields, also used for reading and writing. One hour is 1
// with "H", so a stored 60 with "MM" equals no entry and is read as kept.
ReminderWire reminderDraftFields(CalendarEntryReminder reminder)
{
    const QString minutes = QStringLiteral("MM");
    const QString hours = QStringLiteral("H");
    switch (reminder) {
    case CalendarEntryReminder::atStart: return {0, true, minutes};
    case CalendarEntryReminder::fiveMinutes: return {5, true, minutes};
    case CalendarEntryReminder::tenMinutes: return {10, true, minutes};
    case CalendarEntryReminder::fifteenMinutes: return {15, true, minutes};
    case CalendarEntryReminder::thirtyMinutes: return {30, true, minutes};
    case CalendarEntryReminder::oneHour: return {1, true, hours};
    case CalendarEntryReminder::twoHours: return {2, true, hours};
    case CalendarEntryReminder::none:
    case CalendarEntryReminder::kept: break;
    }
    return {};
}

CalendarEntryRepeat repeatOptionFrom(const CalendarEntryDraft &draft)
{
    if (!draft.isRepeat)
        return CalendarEntryRepeat::none;
    for (const auto &option : calendarEntryRepeatOptions()) {
        const RepeatWire wire = repeatDraftFields(option.value);
        // The isRepeat test stops the none entry from matching a repeating draft whose unit and
        // list are both empty, since those equal its defaults.
        if (wire.isRepeat && wire.repeatUnit == draft.repeatUnit && wire.repeatTime == draft.repeatTime)
            return option.value;
    }
    // Every two weeks, or a unit the list does not know: the schedule keeps its own rule.
    return CalendarEntryRepeat::kept;
}

CalendarEntryReminder reminderOptionFrom(const CalendarEntryDraft &draft)
{
    if (!draft.isRemind)
        return CalendarEntryReminder::none;
    // Any unit other than "H" is compared as minutes, so 15 with an empty unit still shows as
    // fifteen minutes. Only the comparison is normalised; the draft keeps its own unit.
    const QString unit = draft.remindUnit == QLatin1String("H") ? draft.remindUnit : QStringLiteral("MM");
    for (const auto &option : calendarEntryReminderOptions()) {
        const ReminderWire wire = reminderDraftFields(option.value);
        if (wire.isRemind && wire.remindUnit == unit && wire.remindTime == draft.remindTime)
            return option.value;
    }
    return CalendarEntryReminder::kept;
}

// Whole minutes, held between 5 and 720: 09:00 to 10:30 gives 90, an end before the start gives 5,
// and two days give 720. Clamping before the cast keeps a very long range from overflowing int.
int minutesBetween(const QDateTime &start, const QDateTime &end)
{
    return int(std::clamp<qint64>(start.secsTo(end) / 60, 5, 720));
}

QString dataText(const QCborMap &data, const QString &key) { return cal::asString(data.value(key)); }

// For fields that also have an older key. scheduleData() writes only the current one, so a loaded
// flightGate or trainGate stays in the map as it was.
QString dataText(const QCborMap &data, const QString &key, const QString &legacy)
{
    return cal::asString(cal::valueOr(data, key, legacy));
}

// Must be asked before calendarEntryTypeOptionFor(), which answers regular for a strange code and
// so hides the difference. 3 is known although it has no tab; 0 and 6 are not.
bool knownTypeCode(qint64 code) { return code == -1 || (code >= 1 && code <= 5); }

} // namespace

// The regular entry has to stay first, because calendarEntryTypeOptionFor() falls back on front().
const QList<CalendarEntryTypeOption> &calendarEntryTypeTabs()
{
    static const QList<CalendarEntryTypeOption> tabs{
        {QStringLiteral("regular"), -1, kGeneralIcon},
        {QStringLiteral("meeting"), 1, QStringLiteral("![icon](Meeting)")},
        {QStringLiteral("exercise"), 2, QStringLiteral("![icon](Sport)")},
        {QStringLiteral("flight"), 4, QStringLiteral("![icon](Flight)")},
        {QStringLiteral("train"), 5, QStringLiteral("![icon](Train)")},
    };
    return tabs;
}

// Movie is answered by hand because the tabs lack it. Code 9, say, finds no tab and returns the
// regular entry with value -1, not 9.
CalendarEntryTypeOption calendarEntryTypeOptionFor(qint64 code)
{
    if (code == 3)
        return {QStringLiteral("movie"), 3, QStringLiteral("![icon](Movie)")};
    for (const CalendarEntryTypeOption &tab : calendarEntryTypeTabs())
        if (tab.value == code)
            return tab;
    return calendarEntryTypeTabs().front();
}

// kept has no entry, so a picker filled from this list cannot offer it; repeatOptionFrom() returns
// it only after the search here fails.
const QList<CalendarEntryOption<CalendarEntryRepeat>> &calendarEntryRepeatOptions()
{
    static const QList<CalendarEntryOption<CalendarEntryRepeat>> options{
        {QStringLiteral("none"), CalendarEntryRepeat::none},       {QStringLiteral("daily"), CalendarEntryRepeat::daily},
        {QStringLiteral("weekly"), CalendarEntryRepeat::weekly},   {QStringLiteral("monthly"), CalendarEntryRepeat::monthly},
        {QStringLiteral("yearly"), CalendarEntryRepeat::yearly},
    };
    return options;
}

// Each option with a reminder needs its own case in reminderDraftFields(); without one it would be
// written as no reminder and never be recognised on loading.
const QList<CalendarEntryOption<CalendarEntryReminder>> &calendarEntryReminderOptions()
{
    static const QList<CalendarEntryOption<CalendarEntryReminder>> options{
        {QStringLiteral("none"), CalendarEntryReminder::none},
        {QStringLiteral("at-start"), CalendarEntryReminder::atStart},
        {QStringLiteral("five-minutes"), CalendarEntryReminder::fiveMinutes},
        {QStringLiteral("ten-minutes"), CalendarEntryReminder::tenMinutes},
        {QStringLiteral("fifteen-minutes"), CalendarEntryReminder::fifteenMinutes},
        {QStringLiteral("thirty-minutes"), CalendarEntryReminder::thirtyMinutes},
        {QStringLiteral("one-hour"), CalendarEntryReminder::oneHour},
        {QStringLiteral("two-hours"), CalendarEntryReminder::twoHours},
    };
    return options;
}

// The values are the text stored under heartRate. If a range is edited here, schedules saved with
// the old text no longer match and show that raw text.
const QList<CalendarEntryOption<QString>> &calendarEntryHeartRateOptions()
{
    static const QList<CalendarEntryOption<QString>> options{
        {QStringLiteral("none"), QString()},
        {QStringLiteral("warm-up"), QStringLiteral("90-120")},
        {QStringLiteral("fat-burn"), QStringLiteral("120-140")},
        {QStringLiteral("aerobic"), QStringLiteral("140-160")},
        {QStringLiteral("anaerobic"), QStringLiteral("160-180")},
    };
    return options;
}

// Values are minutes. The form may hold a duration that is not listed, such as 75 loaded from a
// schedule or worked out from its times.
const QList<CalendarEntryOption<int>> &calendarEntrySportDurationOptions()
{
    static const QList<CalendarEntryOption<int>> options{
        {QStringLiteral("30"), 30}, {QStringLiteral("45"), 45},   {QStringLiteral("60"), 60},
        {QStringLiteral("90"), 90}, {QStringLiteral("120"), 120}, {QStringLiteral("180"), 180},
    };
    return options;
}

// "120-140" gives fat-burn and an empty zone gives none, while "100-110" matches nothing and is
// returned unchanged.
QString calendarEntryHeartRateIdentifier(const QString &zone)
{
    for (const auto &option : calendarEntryHeartRateOptions())
        if (option.value == zone)
            return option.identifier;
    return zone;
}

std::optional<qint64> calendarEntryDataInt(const QCborValue &value) { return cal::asWholeNumber(value); }

// Elements that are not maps or have no meetingId are skipped, so the result can be shorter than
// the array. Order and duplicates are kept, which matters because scheduleData() compares two such
// lists.
QList<CalendarMeetingReference> calendarEntryMeetingReferencesFromData(const QCborValue &value)
{
    QList<CalendarMeetingReference> references;
    if (!value.isArray())
        return references;
    for (const QCborValue &element : value.toArray()) {
        if (!element.isMap())
            continue;
        const CalendarMeetingReference reference = CalendarMeetingReference::fromJson(element.toMap());
        if (!reference.meetingId.isEmpty())
            references.append(reference);
    }
    return references;
}

void calendarToggleMeetingReference(QStringList &selectedIds, const QString &meetingId)
{
    // Removal comes before the limit check, so a full selection can still shrink: with ten
    // selected, tapping one of them leaves nine and tapping a new one does nothing.
    if (selectedIds.removeAll(meetingId) > 0)
        return;
    if (selectedIds.size() < kCalendarMaxMeetingReferences)
        selectedIds.append(meetingId);
}

// A selected id that is not among the offered references adds nothing, so links that should be
// kept must be in offered too.
QList<CalendarMeetingReference> calendarChosenMeetingReferences(const QList<CalendarMeetingReference> &offered,
                                                                const QStringList &selectedIds)
{
    QList<CalendarMeetingReference> chosen;
    for (const CalendarMeetingReference &reference : offered)
        if (selectedIds.contains(reference.meetingId))
            chosen.append(reference);
    return chosen;
}

// The id stays 0 here and the caller assigns the real one; the form's own ids start at 1.
CalendarEntryAttachmentItem CalendarEntryAttachmentItem::uploaded(const CalendarDraftAttachment &attachment)
{
    CalendarEntryAttachmentItem item;
    item.name = attachment.name;
    item.size = attachment.size;
    item.mimeType = attachment.type;
    item.attachment = attachment;
    item.progress = 1;
    return item;
}

// Order matters: the local times must be set before the sport duration is derived from them, and
// m_type before the seat is handed to one of the three seat fields.
void CalendarEntryForm::initialize(const CalendarEntryDraft &draft)
{
    m_base = draft;
    title = draft.title;
    participant = draft.participant;
    notes = draft.remark;
    locationName = draft.locationInfo.name;
    locationAddress = draft.locationInfo.location;
    longitude = draft.locationInfo.longitude;
    latitude = draft.locationInfo.latitude;
    m_attachments.clear();
    for (const CalendarDraftAttachment &attachment : draft.attachments) {
        CalendarEntryAttachmentItem item = CalendarEntryAttachmentItem::uploaded(attachment);
        // The counter is not reset when the form is filled again, so a late upload result for an
        // earlier row cannot land on a new row with the same id.
        item.id = m_nextAttachmentId++;
        m_attachments.append(item);
    }
    // Read as instants (in UTC); the form's days and times of day are the machine's local ones.
    m_start = draft.startTime.toLocalTime();
    m_end = draft.endTime.toLocalTime();
    m_lastStartTimeOfDay = QTime(m_start.time().hour(), m_start.time().minute());
    m_lastEndTimeOfDay = QTime(m_end.time().hour(), m_end.time().minute());
    // A code the form does not know shows as regular, while m_base keeps the real one for draft()
    // to send back.
    m_type = calendarEntryTypeOptionFor(knownTypeCode(draft.type) ? draft.type : -1).value;
    m_loadedType = m_type;
    m_typeChanged = false;
    m_loadedTypeData = draft.data;
    const QCborMap &data = draft.data;
    // A stored duration wins over the times: 45 stays 45 for a schedule from 09:00 to 10:00, and
    // only without one is 60 worked out.
    m_sportMinutes = int(calendarEntryDataInt(data.value(QStringLiteral("duration")))
                             .value_or(minutesBetween(m_start, m_end)));
    heartRateZone = dataText(data, QStringLiteral("heartRate"));
    meetingReferences = calendarEntryMeetingReferencesFromData(data.value(QStringLiteral("meetingList")));
    meetingUrl = dataText(data, QStringLiteral("meetingUrl"));
    cinemaInfo = dataText(data, QStringLiteral("cinemaInfo"));
    flightNo = dataText(data, QStringLiteral("flightNo"));
    boardingGate = dataText(data, QStringLiteral("boardingGate"), QStringLiteral("flightGate"));
    trainNo = dataText(data, QStringLiteral("trainNo"));
    departureStation = dataText(data, QStringLiteral("depStan"));
    arrivalStation = dataText(data, QStringLiteral("arrStan"));
    ticketGate = dataText(data, QStringLiteral("ticketGate"), QStringLiteral("trainGate"));
    // Three types share the seatNo key. Only the loaded type's field receives it, so a train seat
    // does not turn up in the flight field after a type change.
    const QString seat = dataText(data, QStringLiteral("seatNo"));
    movieSeat = m_type == 3 ? seat : QString();
    flightSeat = m_type == 4 ? seat : QString();
    trainSeat = m_type == 5 ? seat : QString();
    m_repeat = repeatOptionFrom(draft);
    m_reminder = reminderOptionFrom(draft);
    m_allDay = draft.isDaily;
    isCreateAiSuggestion = draft.isCreateAiSuggestion;
}

// Builds the data for the current type. Keys the form has no field for survive because writing
// starts from the loaded map, but only while the type is the loaded one; another type starts empty
// so that the old type's keys do not travel along.
QCborMap CalendarEntryForm::scheduleData() const
{
    // The regular type has no fields of its own and sends an empty map.
    if (m_type < 1 || m_type > 5)
        return {};
    QCborMap data = m_type == m_loadedType ? m_loadedTypeData : QCborMap();
    // insert replaces the value of an existing key, so a field the user cleared overwrites the
    // loaded text with an empty one.
    auto put = [&data](const char *key, const QCborValue &value) { data.insert(QString::fromLatin1(key), value); };
    switch (m_type) {
    case 1: {
        // The list goes back as it came while the links are unchanged, with whatever else its entries held.
        const QCborValue loaded = m_loadedTypeData.value(QStringLiteral("meetingList"));
        // Compares the parsed links, not the raw array. An unchanged list is not rewritten, while
        // one added link rebuilds every entry through toJson(). For a newly chosen type the map
        // starts empty, so the list has to be written.
        if (m_type != m_loadedType || calendarEntryMeetingReferencesFromData(loaded) != meetingReferences) {
            QCborArray list;
            for (const CalendarMeetingReference &reference : meetingReferences)
                list.append(reference.toJson());
            put("meetingList", list);
        }
        put("meetingUrl", meetingUrl.trimmed());
        break;
    }
    case 2:
        put("duration", qint64(m_sportMinutes));
        put("heartRate", heartRateZone);
        break;
    case 3:
        put("cinemaInfo", cinemaInfo.trimmed());
        put("seatNo", movieSeat.trimmed());
        break;
    case 4:
        // Typed as " ab123 ", the number is sent as "AB123".
        put("flightNo", flightNo.trimmed().toUpper());
        put("seatNo", flightSeat.trimmed());
        put("boardingGate", boardingGate.trimmed());
        break;
    case 5:
        put("trainNo", trainNo.trimmed().toUpper());
        put("depStan", departureStation.trimmed());
        put("arrStan", arrivalStation.trimmed());
        put("seatNo", trainSeat.trimmed());
        put("ticketGate", ticketGate.trimmed());
        break;
    default: break;
    }
    return data;
}

// Starts from the loaded draft so that type, icon, data, repeat and reminder can be left alone one
// by one when the user did not change them.
CalendarEntryDraft CalendarEntryForm::draft() const
{
    CalendarEntryDraft draft = m_base;
    const CalendarEntryTypeOption type = calendarEntryTypeOptionFor(m_type);
    // A schedule of type 9 is shown as regular, yet goes back as 9 after a title edit. Tapping the
    // regular tab changes nothing, as it is already current; picking a different tab gives the
    // type up.
    const bool keepsOwnType = !m_typeChanged && !knownTypeCode(m_base.type);
    if (keepsOwnType) {
        // A type this build does not know: its code, icon and data stay the server's.
        draft.data = m_base.data;
    } else {
        draft.type = type.value;
        draft.data = scheduleData();
        // A schedule's own icon survives as long as the type was never switched. After a switch
        // the type's icon is used, even if the user returned to the first type.
        if (m_typeChanged || draft.icon.isEmpty())
            draft.icon = type.icon;
    }
    draft.title = title;
    draft.startTime = m_start;
    draft.endTime = m_end;
    draft.isDaily = m_allDay;
    // Options are compared, not fields. A rule read as kept equals itself here and stays as
    // stored, while picking daily differs and writes all three fields.
    if (m_repeat != repeatOptionFrom(m_base)) {
        const RepeatWire wire = repeatDraftFields(m_repeat);
        draft.isRepeat = wire.isRepeat;
        draft.repeatTime = wire.repeatTime;
        draft.repeatUnit = wire.repeatUnit;
    }
    if (m_reminder != reminderOptionFrom(m_base)) {
        const ReminderWire wire = reminderDraftFields(m_reminder);
        draft.remindTime = wire.remindTime;
        draft.isRemind = wire.isRemind;
        draft.remindUnit = wire.remindUnit;
    }
    draft.isCreateAiSuggestion = isCreateAiSuggestion;
    draft.participant = participant;
    draft.remark = notes;
    // Matched by position, longitude before latitude; both are doubles, so a swap would still
    // compile.
    draft.locationInfo = CalendarLocationInfo{locationName, locationAddress, longitude, latitude};
    draft.attachments.clear();
    // All three tests are needed: a row uploaded once and started again still holds its earlier
    // attachment while the new upload runs or after it fails.
    for (const CalendarEntryAttachmentItem &item : m_attachments)
        if (item.attachment && !item.isUploading && !item.error)
            draft.attachments.append(*item.attachment);
    return draft;
}

// The order of the checks decides which reason is reported when several apply. Text is trimmed
// first, so a flight number of spaces counts as missing.
std::optional<CalendarEntrySubmitBlock> CalendarEntryForm::submitBlock() const
{
    if (m_type == 4 && flightNo.trimmed().isEmpty())
        return CalendarEntrySubmitBlock::flightNumber;
    if (m_type == 5 && trainNo.trimmed().isEmpty())
        return CalendarEntrySubmitBlock::trainNumber;
    if (m_type == 5 && (departureStation.trimmed().isEmpty() || arrivalStation.trimmed().isEmpty()))
        return CalendarEntrySubmitBlock::stations;
    if (std::any_of(m_attachments.begin(), m_attachments.end(), [](const auto &item) { return item.isUploading; }))
        return CalendarEntrySubmitBlock::attachmentUploading;
    if (std::any_of(m_attachments.begin(), m_attachments.end(), [](const auto &item) { return item.error.has_value(); }))
        return CalendarEntrySubmitBlock::attachmentFailed;
    return std::nullopt;
}

void CalendarEntryForm::changeScheduleType(int code)
{
    // Picking the current type again is no change. Once set, the flag stays set until the next
    // initialize(), even when the user goes back to the loaded type.
    if (code != m_type)
        m_typeChanged = true;
    m_type = code;
    // The duration follows the times already chosen, so 09:00 to 10:30 preselects 90; the end
    // itself does not move.
    if (code == 2)
        m_sportMinutes = minutesBetween(m_start, m_end);
    if (code == 4 || code == 5)
        m_allDay = false;
}

void CalendarEntryForm::setAllDay(bool allDay)
{
    // Keeps the remembered times intact: a second call with true would otherwise replace them with
    // 00:00 and 23:59.
    if (allDay == m_allDay)
        return;
    if (allDay) {
        m_lastStartTimeOfDay = QTime(m_start.time().hour(), m_start.time().minute());
        m_lastEndTimeOfDay = QTime(m_end.time().hour(), m_end.time().minute());
        m_start = QDateTime(m_start.date(), QTime(0, 0));
        m_end = QDateTime(m_end.date(), QTime(23, 59));
        // Only an end on an earlier day than the start can get here; the range then becomes the
        // start's single day.
        if (m_end <= m_start)
            m_end = QDateTime(m_start.date(), QTime(23, 59));
    } else {
        m_start = QDateTime(m_start.date(), m_lastStartTimeOfDay);
        m_end = QDateTime(m_end.date(), m_lastEndTimeOfDay);
        // The days may have moved while all day was on. Remembered times of 22:00 and 01:00 on one
        // and the same day would run backwards, so the end becomes 23:00.
        if (m_end <= m_start)
            m_end = m_start.addSecs(3600);
    }
    m_allDay = allDay;
}

// Takes the three values as given: the end is not pushed and the remembered times of day stay as
// they were.
void CalendarEntryForm::setTimes(const QDateTime &start, const QDateTime &end, bool allDay)
{
    m_start = start;
    m_end = end;
    m_allDay = allDay;
}

// The order of the add calls is the order of the result. Types 1 and -1 and unknown codes fall to
// the default and yield an empty list.
QList<CalendarScheduleTypeFact> calendarScheduleTypeFacts(qint64 type, const QCborMap &data)
{
    QList<CalendarScheduleTypeFact> facts;
    // Drops values that are empty after trimming, so the cases below need no checks of their own.
    const auto add = [&](CalendarScheduleFact fact, const QString &value) {
        if (const QString trimmed = value.trimmed(); !trimmed.isEmpty())
            facts.append({fact, trimmed});
    };
    switch (type) {
    // A missing, unreadable, zero or negative duration is left out; 45 becomes "45".
    case 2:
        if (const std::optional<qint64> minutes = calendarEntryDataInt(data.value(QStringLiteral("duration"))); minutes && *minutes > 0)
            add(CalendarScheduleFact::exerciseDuration, QString::number(*minutes));
        add(CalendarScheduleFact::heartRateZone, dataText(data, QStringLiteral("heartRate")));
        break;
    case 3:
        add(CalendarScheduleFact::cinema, dataText(data, QStringLiteral("cinemaInfo")));
        add(CalendarScheduleFact::seat, dataText(data, QStringLiteral("seatNo")));
        break;
    case 4:
        add(CalendarScheduleFact::flightNumber, dataText(data, QStringLiteral("flightNo")));
        add(CalendarScheduleFact::seat, dataText(data, QStringLiteral("seatNo")));
        add(CalendarScheduleFact::boardingGate, dataText(data, QStringLiteral("boardingGate"), QStringLiteral("flightGate")));
        break;
    case 5:
        add(CalendarScheduleFact::trainNumber, dataText(data, QStringLiteral("trainNo")));
        add(CalendarScheduleFact::departureStation, dataText(data, QStringLiteral("depStan")));
        add(CalendarScheduleFact::arrivalStation, dataText(data, QStringLiteral("arrStan")));
        add(CalendarScheduleFact::seat, dataText(data, QStringLiteral("seatNo")));
        add(CalendarScheduleFact::ticketGate, dataText(data, QStringLiteral("ticketGate"), QStringLiteral("trainGate")));
        break;
    default: break;
    }
    return facts;
}

// With an end at 11:30, moving the start from 09:00 to 11:00 keeps the end and shortens the range.
// With an end at 10:00 the end becomes 12:00.
void CalendarEntryTimeChoice::applyStart(const QDateTime &value)
{
    start = value;
    if (end > start)
        return;
    end = isAllDay ? QDateTime(start.date(), QTime(23, 59)) : start.addSecs(3600);
}

// Stepping back one millisecond makes midnight at the start of the 4th count as the 3rd, while
// 23:59 on the 3rd stays the 3rd. Without the comparison, an empty range at midnight would report
// the day before its start.
QDate CalendarEntryTimeChoice::lastDay() const
{
    return end > start ? end.addMSecs(-1).date() : start.date();
}

void CalendarEntryTimeChoice::applyLastDay(const QDate &day)
{
    if (day == lastDay())
        return;
    // With a midnight end, choosing the 5th stores 00:00 on the 6th, which lastDay() reads back as
    // the 5th. Any other end keeps its time of day on the chosen day.
    end = end.time() == QTime(0, 0) ? QDateTime(day.addDays(1), QTime(0, 0)) : QDateTime(day, end.time());
}

// Runs the picker's own rule on a temporary range, so the form and the picker cannot drift apart.
// The all-day flag is only read, so it is not copied back.
void CalendarEntryForm::applyStart(const QDateTime &start)
{
    CalendarEntryTimeChoice range{m_start, m_end, m_allDay};
    range.applyStart(start);
    m_start = range.start;
    m_end = range.end;
}

// Sets the end outright: 90 minutes from a 09:00 start gives 10:30, whatever the end was. The
// multiplication is done in 64 bits.
void CalendarEntryForm::chooseSportDuration(int minutes)
{
    m_sportMinutes = minutes;
    m_end = m_start.addSecs(qint64(minutes) * 60);
}

void CalendarEntryForm::chooseTravelDate(const QDate &day)
{
    if (!day.isValid())
        return;
    // Measured before the start moves. A trip from 23:00 to 02:00 is 10800 seconds, so moving it
    // to the 5th ends it at 02:00 on the 6th.
    const qint64 length = m_start.secsTo(m_end);
    m_start = QDateTime(day, QTime(m_start.time().hour(), m_start.time().minute()));
    m_end = m_start.addSecs(length > 0 ? length : 3600);
}

const CalendarEntryAttachmentItem *CalendarEntryForm::attachment(quint64 id) const
{
    for (const CalendarEntryAttachmentItem &item : m_attachments)
        if (item.id == id)
            return &item;
    return nullptr;
}

// The pointer leads into m_attachments and must not be held across adding or removing rows.
CalendarEntryAttachmentItem *CalendarEntryForm::findAttachment(quint64 id)
{
    for (CalendarEntryAttachmentItem &item : m_attachments)
        if (item.id == id)
            return &item;
    return nullptr;
}

// The row has no attachment yet, so draft() leaves it out until finishUpload() supplies one. The
// returned id is the handle for the upload calls.
quint64 CalendarEntryForm::addPickedAttachment(const QString &path, const QString &name, qint64 size,
                                               const QString &mimeType)
{
    CalendarEntryAttachmentItem item;
    item.id = m_nextAttachmentId++;
    item.localPath = path;
    item.name = name;
    item.size = size;
    item.mimeType = mimeType;
    m_attachments.append(item);
    return item.id;
}

// Also serves a retry: clearing the error moves submitBlock() from a failed attachment to one
// still uploading.
bool CalendarEntryForm::startUpload(quint64 id)
{
    CalendarEntryAttachmentItem *item = findAttachment(id);
    if (!item)
        return false;
    item->isUploading = true;
    item->progress = 0;
    item->error.reset();
    return true;
}

bool CalendarEntryForm::setUploadProgress(quint64 id, double progress)
{
    CalendarEntryAttachmentItem *item = findAttachment(id);
    if (!item)
        return false;
    item->progress = std::clamp(progress, 0.0, 1.0);
    return true;
}

// Ends an upload either way. If both an attachment and an error are given, the attachment wins and
// the error is dropped; on failure progress stays where it stopped.
bool CalendarEntryForm::finishUpload(quint64 id, const std::optional<CalendarDraftAttachment> &uploaded,
                                     const std::optional<QString> &error)
{
    CalendarEntryAttachmentItem *item = findAttachment(id);
    if (!item)
        return false;
    item->isUploading = false;
    item->attachment = uploaded;
    // A failure without a message stores an empty text instead of no error, because submitBlock()
    // and draft() look only at whether an error is present.
    item->error = uploaded ? std::nullopt : std::optional<QString>(error.value_or(QString()));
    if (uploaded)
        item->progress = 1;
    return true;
}

// An unknown id removes nothing. An upload still running for the row is not stopped here; its
// later calls find no row and return false.
void CalendarEntryForm::removeAttachment(quint64 id)
{
    m_attachments.erase(std::remove_if(m_attachments.begin(), m_attachments.end(),
                                       [id](const CalendarEntryAttachmentItem &item) { return item.id == id; }),
                        m_attachments.end());
}

} // namespace vexo
