/*
 * Stores the meetings of all users in one list and answers lookups, live recording updates and
 * JSON views from it. Most lookups need both user id and meeting id; the live calls carry just the
 * meeting id, so m_liveOwners supplies the user from startLive() until finishLive(). listRow() and
 * detail() read the stored fields as they are, so bringUpToDate() has to run first when a
 * meeting's fields follow a processing run. toJson() and restore() carry the list, the live
 * owners, the imported tasks and the id counter across a restart.
 */
#include "tools/gateway/meeting_state.h"

#include <QDateTime>

#include <algorithm>

namespace vexo::gateway {

// The pointers lead into m_meetings and hold until a meeting is added or removed. The order is
// that of the list, with the latest added first.
QList<const MeetingState::Meeting *> MeetingState::meetingsOf(const QString &userId) const
{
    QList<const Meeting *> mine;
    for (const Meeting &meeting : m_meetings) {
        if (meeting.userId == userId)
            mine.append(&meeting);
    }
    return mine;
}

// A meeting id that belongs to another user gives nullptr, just like an unknown one. The pointer
// must not be kept across add() or remove().
MeetingState::Meeting *MeetingState::find(const QString &userId, const QString &meetingId)
{
    for (Meeting &meeting : m_meetings) {
        if (meeting.meetingId == meetingId && meeting.userId == userId)
            return &meeting;
    }
    return nullptr;
}

// Fills in a missing id and creation time but does not look for duplicates; startLive() does that
// check itself before calling. The returned reference holds until the list next changes.
MeetingState::Meeting &MeetingState::add(Meeting meeting)
{
    if (meeting.meetingId.isEmpty())
        meeting.meetingId = nextId(QStringLiteral("m"));
    if (meeting.createdAt.isEmpty())
        meeting.createdAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Putting new meetings at the front is what keeps the list newest first without sorting.
    m_meetings.prepend(std::move(meeting));
    return m_meetings.first();
}

bool MeetingState::remove(const QString &userId, const QString &meetingId)
{
    // removeIf() returns how many entries went, so the result is false when nothing matched.
    return m_meetings.removeIf([&](const Meeting &m) { return m.userId == userId && m.meetingId == meetingId; }) > 0;
}

void MeetingState::bringUpToDate(const QString &userId)
{
    for (Meeting &meeting : m_meetings) {
        // Meetings without a callback keep their stored fields. A callback may change its meeting
        // but must not add or remove meetings, because the loop is still walking the list.
        if (meeting.userId == userId && meeting.prepareDetail)
            meeting.prepareDetail(meeting);
    }
}

const QList<MeetingState::DemoMeeting> &MeetingState::demoMeetings()
{
    static const QList<DemoMeeting> meetings{
        {"demo-m-101", "产品周会", 1},
        {"demo-m-100", "设计评审", 2},
        {"demo-m-099", "季度复盘", 3},
        {"demo-m-098", "客户访谈", 4},
    };
    return meetings;
}

void MeetingState::seedDemo(const QString &user)
{
    // A user who already has meetings gets no demos, and one in seededUsers does not get them back
    // after deleting them.
    if (seededUsers.contains(user) || !meetingsOf(user).isEmpty())
        return;
    seededUsers.insert(user);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Oldest first: add() puts each new one at the front.
    const QList<DemoMeeting> &demos = demoMeetings();
    for (auto it = demos.rbegin(); it != demos.rend(); ++it) {
        Meeting meeting;
        meeting.meetingId = QString::fromLatin1(it->meetingId);
        meeting.userId = user;
        meeting.title = QString::fromUtf8(it->title);
        // The cast keeps the product in 64 bits; as a 32-bit int it would overflow from 25 days
        // on.
        meeting.startTime = now - qint64(it->daysAgo) * 86'400'000;
        meeting.endTime = meeting.startTime + 45 * 60'000;
        // Set here because add() would otherwise stamp the current time on a meeting that lies
        // days back.
        meeting.createdAt = QDateTime::fromMSecsSinceEpoch(meeting.startTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Two speakers take turns: segments 1 and 3 belong to spk-1, 2 and 4 to spk-2. Times are
        // offsets within the meeting, 25 s of speech every 30 s, so the last segment runs from
        // 90000 to 115000 ms.
        for (int s = 0; s < 4; ++s) {
            meeting.segments.append(QJsonObject{{"segmentId", QStringLiteral("seg-%1").arg(s + 1)},
                                                {"text", QStringLiteral("第 %1 段发言。").arg(s + 1)},
                                                {"speakerId", QStringLiteral("spk-%1").arg(s % 2 + 1)},
                                                {"speakerName", QStringLiteral("发言人 %1").arg(s % 2 + 1)},
                                                {"startTime", s * 30'000},
                                                {"endTime", s * 30'000 + 25'000}});
        }
        add(std::move(meeting));
    }
}

// Completes notes whose due time has come, using the time passed in, so nothing happens to a note
// until someone calls this. A due time equal to nowMs counts as reached.
void MeetingState::finishDueTemplateNotes(Meeting &meeting, qint64 nowMs)
{
    // Taken by reference, so the inserts below change the stored note and not a copy.
    for (QJsonObject &note : meeting.templateNotes) {
        const qint64 noteId = note.value(QStringLiteral("noteId")).toInteger();
        const auto due = meeting.templateNoteDueMs.constFind(noteId);
        // No due entry means the note was not scheduled or is already finished; either way its
        // content is left alone.
        if (due == meeting.templateNoteDueMs.constEnd() || *due > nowMs)
            continue;
        // Removing the entry makes completion happen once, so later calls do not overwrite the
        // note. The iterator found above is no longer valid after this.
        meeting.templateNoteDueMs.remove(noteId);
        const QString name = note.value(QStringLiteral("templateName")).toString();
        note.insert(QStringLiteral("status"), QStringLiteral("SUCCEEDED"));
        // Both texts go in through a single arg() call, so a "%1" or "%2" inside the template name
        // is not replaced by the title.
        note.insert(QStringLiteral("markdownContent"),
                    QStringLiteral("## %1\n\n- 「%2」的要点已按模板整理。\n- 待办：会后一周内跟进。")
                        .arg(name.isEmpty() ? QStringLiteral("纪要") : name, meeting.title));
    }
}

// One counter serves all prefixes, so a number is not reused under another prefix. It is padded to
// four digits: the seventh id with prefix "m" is "m-0007", or "m-<tag>-0007" with a tag, and
// beyond 9999 it simply grows longer.
QString MeetingState::nextId(const QString &prefix)
{
    const QString serial = QStringLiteral("%1").arg(++m_serial, 4, 10, QLatin1Char('0'));
    return m_idTag.isEmpty() ? prefix + QLatin1Char('-') + serial : QStringLiteral("%1-%2-%3").arg(prefix, m_idTag, serial);
}

void MeetingState::startLive(const QString &userId, const QString &meetingId)
{
    // A repeated start for the same user and meeting changes nothing, so segments already gathered
    // are kept.
    if (userId.isEmpty() || find(userId, meetingId))
        return;
    Meeting meeting;
    meeting.meetingId = meetingId;
    meeting.userId = userId;
    meeting.title = QStringLiteral("Recording %1").arg(meetingId);
    meeting.startTime = QDateTime::currentMSecsSinceEpoch();
    meeting.summaryStatus = 0;
    meeting.status = QStringLiteral("Transcribing");
    meeting.live = true;
    // The later live calls have no user id and depend on this entry to find the meeting.
    m_liveOwners.insert(meetingId, userId);
    add(std::move(meeting));
}

void MeetingState::addLiveSegment(const QString &meetingId, const QJsonObject &segment)
{
    // An id without an owner looks up an empty user id, under which startLive() creates no
    // meeting, so a segment arriving after finishLive() is normally dropped.
    if (Meeting *meeting = find(m_liveOwners.value(meetingId), meetingId))
        meeting->segments.append(segment);
}

// Gives nullptr both for an id that is not live and for a live one whose meeting has since been
// removed.
MeetingState::Meeting *MeetingState::liveMeeting(const QString &meetingId)
{
    const auto owner = m_liveOwners.constFind(meetingId);
    return owner == m_liveOwners.constEnd() ? nullptr : find(*owner, meetingId);
}

void MeetingState::finishLive(const QString &meetingId, bool keep, qint64 recordedMs)
{
    // take() ends the live state first, whether the recording is kept or not. For an id that was
    // not live it returns an empty user id.
    const QString userId = m_liveOwners.take(meetingId);
    if (!keep) {
        remove(userId, meetingId);
        return;
    }
    if (Meeting *meeting = find(userId, meetingId)) {
        meeting->live = false;
        meeting->endTime = QDateTime::currentMSecsSinceEpoch();
        meeting->summaryStatus = 1;
        meeting->status = QStringLiteral("Completed");
        // The larger value wins, so a shorter length reported at the end cannot shrink one already
        // stored.
        meeting->recordedMs = qMax(meeting->recordedMs, recordedMs);
    }
}

// Matches by meeting id alone, whoever owns it, and can only lengthen: a stored 60000 stays at a
// report of 58000 and rises at 61000. A meeting with no recorded length is skipped, so its
// duration still comes from its start and end times.
void MeetingState::noteRecordedLength(const QString &meetingId, qint64 recordedMs)
{
    for (Meeting &meeting : m_meetings) {
        if (meeting.meetingId == meetingId && meeting.recordedMs > 0)
            meeting.recordedMs = qMax(meeting.recordedMs, recordedMs);
    }
}

QJsonObject MeetingState::listRow(const Meeting &meeting)
{
    // A recorded length takes precedence over the clock times. Without one, a 45-minute meeting
    // gives 2700000, and an end before the start gives 0 instead of a negative duration.
    return QJsonObject{{"meetingId", meeting.meetingId},
                       {"userId", meeting.userId},
                       {"title", meeting.title},
                       {"startTime", meeting.startTime},
                       {"endTime", meeting.endTime},
                       {"totalDuration", meeting.recordedMs > 0 ? meeting.recordedMs
                                                                : std::max<qint64>(meeting.endTime - meeting.startTime, 0)},
                       {"summaryStatus", meeting.summaryStatus},
                       {"status", meeting.status},
                       {"createdAt", meeting.createdAt},
                       {"recordingDeviceType", meeting.recordingDeviceType}};
}

// Builds on listRow(), so a field added there shows up here too, apart from the user id, which is
// taken out again.
QJsonObject MeetingState::detail(const Meeting &meeting)
{
    QJsonObject content = listRow(meeting);
    content.remove(QStringLiteral("userId"));
    QJsonArray segments;
    for (const QJsonObject &segment : meeting.segments)
        segments.append(segment);
    QJsonArray notes;
    for (const QJsonObject &note : meeting.templateNotes)
        notes.append(note);
    QJsonArray todos;
    for (const QJsonObject &todo : meeting.todos)
        todos.append(todo);
    QJsonObject summary = meeting.detailedSummary;
    summary.insert(QStringLiteral("todo"), todos);
    content.insert(QStringLiteral("segments"), segments);
    content.insert(QStringLiteral("templateNotes"), notes);
    content.insert(QStringLiteral("detailedSummary"), summary);
    content.insert(QStringLiteral("ossUrl"), meeting.ossUrl);
    content.insert(QStringLiteral("transcriptLanguage"), meeting.transcriptLanguage);
    // Generated entries go in after the fixed fields and replace those of the same name.
    for (auto it = meeting.generated.constBegin(); it != meeting.generated.constEnd(); ++it)
        content.insert(it.key(), it.value());
    if (!meeting.translateLanguage.isEmpty())
        content.insert(QStringLiteral("translateLanguage"), meeting.translateLanguage);
    return content;
}

} // namespace vexo::gateway

namespace vexo::gateway {

namespace {

QJsonArray objectList(const QList<QJsonObject> &list)
{
    QJsonArray out;
    for (const QJsonObject &item : list)
        out.append(item);
    return out;
}

// A value that is not an array gives an empty list; an item that is not an object becomes an empty
// one, so the count is kept.
QList<QJsonObject> objectListFrom(const QJsonValue &value)
{
    QList<QJsonObject> out;
    for (const QJsonValue &item : value.toArray())
        out.append(item.toObject());
    return out;
}

} // namespace

// The key names are the contract with restore(): a field that should survive a restart has to be
// added in both places.
QJsonObject MeetingState::toJson() const
{
    QJsonArray meetings;
    for (const Meeting &m : m_meetings) {
        QJsonObject feedback;
        for (auto it = m.feedback.constBegin(); it != m.feedback.constEnd(); ++it)
            feedback.insert(it.key(), it.value());
        // Meetings are written in list order, which restore() keeps by appending.
        meetings.append(QJsonObject{{QStringLiteral("meetingId"), m.meetingId},
                                    {QStringLiteral("userId"), m.userId},
                                    {QStringLiteral("title"), m.title},
                                    {QStringLiteral("createdAt"), m.createdAt},
                                    {QStringLiteral("startTime"), m.startTime},
                                    {QStringLiteral("endTime"), m.endTime},
                                    {QStringLiteral("summaryStatus"), m.summaryStatus},
                                    {QStringLiteral("status"), m.status},
                                    {QStringLiteral("recordingDeviceType"), m.recordingDeviceType},
                                    {QStringLiteral("ossUrl"), m.ossUrl},
                                    {QStringLiteral("transcriptLanguage"), m.transcriptLanguage},
                                    {QStringLiteral("translateLanguage"), m.translateLanguage},
                                    {QStringLiteral("segments"), objectList(m.segments)},
                                    {QStringLiteral("speakers"), objectList(m.speakers)},
                                    {QStringLiteral("todos"), objectList(m.todos)},
                                    {QStringLiteral("templateNotes"), objectList(m.templateNotes)},
                                    {QStringLiteral("identityDescription"), m.identityDescription},
                                    {QStringLiteral("detailedSummary"), m.detailedSummary},
                                    {QStringLiteral("feedback"), feedback},
                                    {QStringLiteral("generated"), m.generated},
                                    {QStringLiteral("live"), m.live},
                                    {QStringLiteral("recordedMs"), m.recordedMs}});
    }
    QJsonObject owners;
    for (auto it = m_liveOwners.constBegin(); it != m_liveOwners.constEnd(); ++it)
        owners.insert(it.key(), it.value());
    QJsonObject tasks;
    for (auto it = importedTasks.constBegin(); it != importedTasks.constEnd(); ++it)
        tasks.insert(it.key(), it.value());
    return {{QStringLiteral("meetings"), meetings},
            {QStringLiteral("liveOwners"), owners},
            {QStringLiteral("importedTasks"), tasks},
            {QStringLiteral("serial"), m_serial}};
}

// An empty object leaves the current state untouched. Anything else replaces meetings, owners and
// tasks as a whole, even where a key is absent, which then reads as empty.
void MeetingState::restore(const QJsonObject &stored)
{
    if (stored.isEmpty())
        return;
    m_meetings.clear();
    for (const QJsonValue &value : stored.value(QStringLiteral("meetings")).toArray()) {
        const QJsonObject row = value.toObject();
        Meeting m;
        m.meetingId = row.value(QStringLiteral("meetingId")).toString();
        m.userId = row.value(QStringLiteral("userId")).toString();
        m.title = row.value(QStringLiteral("title")).toString();
        m.createdAt = row.value(QStringLiteral("createdAt")).toString();
        // Millisecond times since the epoch do not fit a 32-bit int, so they are read with
        // toInteger(); toInt() would give 0 for them.
        m.startTime = row.value(QStringLiteral("startTime")).toInteger();
        m.endTime = row.value(QStringLiteral("endTime")).toInteger();
        m.summaryStatus = row.value(QStringLiteral("summaryStatus")).toInt();
        m.status = row.value(QStringLiteral("status")).toString();
        m.recordingDeviceType = row.value(QStringLiteral("recordingDeviceType")).toString();
        m.ossUrl = row.value(QStringLiteral("ossUrl")).toString();
        m.transcriptLanguage = row.value(QStringLiteral("transcriptLanguage")).toString();
        m.translateLanguage = row.value(QStringLiteral("translateLanguage")).toString();
        m.segments = objectListFrom(row.value(QStringLiteral("segments")));
        m.speakers = objectListFrom(row.value(QStringLiteral("speakers")));
        m.todos = objectListFrom(row.value(QStringLiteral("todos")));
        m.templateNotes = objectListFrom(row.value(QStringLiteral("templateNotes")));
        m.identityDescription = row.value(QStringLiteral("identityDescription")).toString();
        m.detailedSummary = row.value(QStringLiteral("detailedSummary")).toObject();
        const QJsonObject feedback = row.value(QStringLiteral("feedback")).toObject();
        for (auto it = feedback.constBegin(); it != feedback.constEnd(); ++it)
            m.feedback.insert(it.key(), it.value().toString());
        m.generated = row.value(QStringLiteral("generated")).toObject();
        m.live = row.value(QStringLiteral("live")).toBool();
        m.recordedMs = row.value(QStringLiteral("recordedMs")).toInteger();
        // Appended directly instead of through add(), which would reverse the order and fill in
        // blank ids and creation times.
        m_meetings.append(std::move(m));
    }
    m_liveOwners.clear();
    const QJsonObject owners = stored.value(QStringLiteral("liveOwners")).toObject();
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it)
        m_liveOwners.insert(it.key(), it.value().toString());
    importedTasks.clear();
    const QJsonObject tasks = stored.value(QStringLiteral("importedTasks")).toObject();
    for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it)
        importedTasks.insert(it.key(), it.value().toString());
    // Never moves the counter back, so ids handed out before the restore are not issued again:
    // with 5 here and 12 stored, the next id ends in 0013.
    m_serial = qMax(m_serial, stored.value(QStringLiteral("serial")).toInt());
}

} // namespace vexo::gateway
