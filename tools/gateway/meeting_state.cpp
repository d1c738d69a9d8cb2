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
