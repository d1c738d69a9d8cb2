#include "tools/gateway/meeting_state.h"

#include <QDateTime>

#include <algorithm>

namespace vexo::gateway {

QList<const MeetingState::Meeting *> MeetingState::meetingsOf(const QString &userId) const
{
    QList<const Meeting *> mine;
    for (const Meeting &meeting : m_meetings) {
        if (meeting.userId == userId)
            mine.append(&meeting);
    }
    return mine;
}

MeetingState::Meeting *MeetingState::find(const QString &userId, const QString &meetingId)
{
    for (Meeting &meeting : m_meetings) {
        if (meeting.meetingId == meetingId && meeting.userId == userId)
            return &meeting;
    }
    return nullptr;
}

MeetingState::Meeting &MeetingState::add(Meeting meeting)
{
    if (meeting.meetingId.isEmpty())
        meeting.meetingId = nextId(QStringLiteral("m"));
    if (meeting.createdAt.isEmpty())
        meeting.createdAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_meetings.prepend(std::move(meeting));
    return m_meetings.first();
}

bool MeetingState::remove(const QString &userId, const QString &meetingId)
{
    return m_meetings.removeIf([&](const Meeting &m) { return m.userId == userId && m.meetingId == meetingId; }) > 0;
}

void MeetingState::bringUpToDate(const QString &userId)
{
    for (Meeting &meeting : m_meetings) {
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
        meeting.startTime = now - qint64(it->daysAgo) * 86'400'000;
        meeting.endTime = meeting.startTime + 45 * 60'000;
        meeting.createdAt = QDateTime::fromMSecsSinceEpoch(meeting.startTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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

void MeetingState::finishDueTemplateNotes(Meeting &meeting, qint64 nowMs)
{
    for (QJsonObject &note : meeting.templateNotes) {
        const qint64 noteId = note.value(QStringLiteral("noteId")).toInteger();
        const auto due = meeting.templateNoteDueMs.constFind(noteId);
        if (due == meeting.templateNoteDueMs.constEnd() || *due > nowMs)
            continue;
        meeting.templateNoteDueMs.remove(noteId);
        const QString name = note.value(QStringLiteral("templateName")).toString();
        note.insert(QStringLiteral("status"), QStringLiteral("SUCCEEDED"));
        note.insert(QStringLiteral("markdownContent"),
                    QStringLiteral("## %1\n\n- 「%2」的要点已按模板整理。\n- 待办：会后一周内跟进。")
                        .arg(name.isEmpty() ? QStringLiteral("纪要") : name, meeting.title));
    }
}

QString MeetingState::nextId(const QString &prefix)
{
    return QStringLiteral("%1-%2").arg(prefix).arg(++m_serial, 4, 10, QLatin1Char('0'));
}

void MeetingState::startLive(const QString &userId, const QString &meetingId)
{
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
    m_liveOwners.insert(meetingId, userId);
    add(std::move(meeting));
}

void MeetingState::addLiveSegment(const QString &meetingId, const QJsonObject &segment)
{
    if (Meeting *meeting = find(m_liveOwners.value(meetingId), meetingId))
        meeting->segments.append(segment);
}

MeetingState::Meeting *MeetingState::liveMeeting(const QString &meetingId)
{
    const auto owner = m_liveOwners.constFind(meetingId);
    return owner == m_liveOwners.constEnd() ? nullptr : find(*owner, meetingId);
}

void MeetingState::finishLive(const QString &meetingId, bool keep)
{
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
    }
}

QJsonObject MeetingState::listRow(const Meeting &meeting)
{
    return QJsonObject{{"meetingId", meeting.meetingId},
                       {"userId", meeting.userId},
                       {"title", meeting.title},
                       {"startTime", meeting.startTime},
                       {"endTime", meeting.endTime},
                       {"totalDuration", std::max<qint64>(meeting.endTime - meeting.startTime, 0)},
                       {"summaryStatus", meeting.summaryStatus},
                       {"status", meeting.status},
                       {"createdAt", meeting.createdAt},
                       {"recordingDeviceType", meeting.recordingDeviceType}};
}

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
    for (auto it = meeting.generated.constBegin(); it != meeting.generated.constEnd(); ++it)
        content.insert(it.key(), it.value());
    if (!meeting.translateLanguage.isEmpty())
        content.insert(QStringLiteral("translateLanguage"), meeting.translateLanguage);
    return content;
}

} // namespace vexo::gateway
