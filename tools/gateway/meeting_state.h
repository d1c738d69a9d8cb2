#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace vexo::gateway {

// The stand-in's meetings: every user's recordings (those recorded live through the meeting
// websocket included), their transcripts, speakers, to-dos, template notes, share links, feedback
// and translations, plus the faults the event-stream routes inject. In-memory; gateway thread only.
class MeetingState
{
public:
    struct Meeting
    {
        QString meetingId;
        QString userId;
        QString title;
        QString createdAt; // "yyyy-MM-dd HH:mm:ss"
        qint64 startTime = 0;
        qint64 endTime = 0;
        int summaryStatus = 1;
        QString status = QStringLiteral("Completed");
        QString recordingDeviceType = QStringLiteral("meeting");
        QString ossUrl;
        QString transcriptLanguage = QStringLiteral("zh-CN");
        QString translateLanguage;
        QList<QJsonObject> segments;
        QList<QJsonObject> speakers;
        QList<QJsonObject> todos;
        QList<QJsonObject> templateNotes;
        // When each pending template note is written (ms since the epoch); none: it never is.
        QHash<qint64, qint64> templateNoteDueMs;
        QString identityDescription;
        QJsonObject detailedSummary;
        QHash<QString, QString> feedback; // tab word -> status word
        QJsonObject generated; // further detail fields the server's processing produced
        // Brought up to date before each answer that shows the meeting (the processing of a recorded meeting).
        std::function<void(Meeting &)> prepareDetail;
        bool live = false; // still being recorded
        // The recorded length of a meeting recorded live: its audio timeline, without the pauses
        // and waits the wall-clock span holds. None (0) for other meetings, which use the span.
        qint64 recordedMs = 0;
    };

    // What the next translate or selection-interpret stream does instead of its whole answer.
    struct StreamFault
    {
        int refuseStatus = 0;       // answer this HTTP status (with the envelope) instead of a stream
        int endAfterFrames = -1;    // close the stream after this many frames, without its end frame
        bool errorFrame = false;    // send an error frame after the frames sent so far
        QString errorCode = QStringLiteral("TRANSLATE_FAILED");
        QString errorMessage;
        bool retryable = false;
        // When set, the stream is exactly these frames (event name or empty, data) and nothing else.
        std::optional<QList<QPair<QByteArray, QByteArray>>> frames;
    };

    // The user's meetings, newest first.
    [[nodiscard]] QList<const Meeting *> meetingsOf(const QString &userId) const;
    [[nodiscard]] Meeting *find(const QString &userId, const QString &meetingId);
    Meeting &add(Meeting meeting);
    bool remove(const QString &userId, const QString &meetingId);
    [[nodiscard]] QString nextId(const QString &prefix);
    // Set once by the server: a tag of this run that goes into every id, so no id of an earlier
    // run is issued again.
    void setIdTag(const QString &tag) { m_idTag = tag; }

    // The meetings, the live owners, the registered import tasks and the id counter, for a state
    // folder (hooks, scripted answers and faults are not kept).
    [[nodiscard]] QJsonObject toJson() const;
    void restore(const QJsonObject &stored);
    // Runs prepareDetail of each of the user's meetings, so a list shows where processing is.
    void bringUpToDate(const QString &userId);

    // The meeting websocket's side: a meeting appears when its id is issued, gains each completed
    // segment, and is finished (kept and transcribed, or dropped) by its stop.
    void startLive(const QString &userId, const QString &meetingId);
    void addLiveSegment(const QString &meetingId, const QJsonObject &segment);
    void finishLive(const QString &meetingId, bool keep, qint64 recordedMs = 0);
    // Audio that reached a meeting after its stop (a backfilled gap) lengthens what it recorded.
    void noteRecordedLength(const QString &meetingId, qint64 recordedMs);
    // The meeting still being recorded under this id, or null.
    [[nodiscard]] Meeting *liveMeeting(const QString &meetingId);

    [[nodiscard]] static QJsonObject listRow(const Meeting &meeting);
    [[nodiscard]] static QJsonObject detail(const Meeting &meeting);

    // The import tasks each user registered, so a task sent again after a lost answer, a crash or
    // a restart of the stand-in finds its meeting instead of making a second one.
    QHash<QString, QString> importedTasks; // importTaskKey -> meeting id
    [[nodiscard]] static QString importTaskKey(const QString &userId, const QString &taskId)
    {
        return userId + QLatin1Char('|') + taskId;
    }

    // Complete translations by meeting id and target code: segment id -> text.
    QHash<QString, QHash<QString, QString>> translations;
    // Translations that the status request reports as complete (others stream).
    QHash<QString, bool> translationDone;
    [[nodiscard]] static QString translationKey(const QString &meetingId, const QString &target)
    {
        return meetingId + QLatin1Char('|') + target.toLower();
    }

    // Next answers of a path, as whole bodies, before the route's own answer (test controls).
    QHash<QString, QList<QByteArray>> scriptedAnswers;
    [[nodiscard]] std::optional<QByteArray> takeScriptedAnswer(const QString &path)
    {
        auto it = scriptedAnswers.find(path);
        if (it == scriptedAnswers.end() || it->isEmpty())
            return std::nullopt;
        return it->takeFirst();
    }

    // The demo meetings of a seeded gateway, made once per user who has none (the message
    // center's demo notices point at them).
    void seedDemo(const QString &user);
    struct DemoMeeting
    {
        const char *meetingId;
        const char *title;
        int daysAgo;
    };
    static const QList<DemoMeeting> &demoMeetings();

    // How long the server takes to write a template note; 0: it never finishes (for tests of
    // the client's wait).
    static constexpr qint64 kDefaultTemplateNoteMs = 20'000;
    qint64 templateNoteMs = kDefaultTemplateNoteMs;
    // Writes the meeting's template notes that are due by nowMs.
    static void finishDueTemplateNotes(Meeting &meeting, qint64 nowMs);

    // Users whose demo meetings were made (a seeded gateway only).
    QSet<QString> seededUsers;

    std::optional<StreamFault> translateFault;
    std::optional<StreamFault> interpretFault;
    // The points pre-check answer: allowed and the account level.
    bool precheckAllowed = true;
    QString accountLevel = QStringLiteral("PRO");

private:
    QList<Meeting> m_meetings; // newest first
    QHash<QString, QString> m_liveOwners; // meeting id -> user id
    int m_serial = 0;
    QString m_idTag;
};

} // namespace vexo::gateway
