#pragma once

#include "common/wire_document.h"
#include "models/meeting_detail.h"
#include "models/meeting_list_item.h"
#include "models/meeting_service_records.h"
#include "models/meeting_template_catalog.h"
#include "models/meeting_template_note.h"
#include "network/http_types.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class AuthService;
class HttpManager;
class MessageFacility;
class S;

// The user id the calls send, read at the moment each call starts; none without a session.
using MeetingSessionUser = std::function<std::optional<QString>()>;
[[nodiscard]] MeetingSessionUser meetingSessionUserOf(const AuthService &auth);

// The server's meeting REST interface. Holds no state between calls: every call reads the session
// when it starts, sends nothing without one, never throws and answers a result whose message is
// the server's or the window's catalogue text. UI thread (the HTTP client's).
class MeetingService
{
public:
    static constexpr int kPageSize = 20;

    MeetingService(HttpManager &http, MeetingSessionUser sessionUser, const MessageFacility &texts);

    QCoro::Task<MeetingPage> fetchMeetings(int pageId, int summaryStatus,
                                           std::optional<QString> recordingDeviceType = std::nullopt);
    QCoro::Task<MeetingDetailResult> fetchMeetingDetail(QString meetingId);
    // The detail's "resContent" as received (a map with a meeting id), or why not; the cached
    // detail holder keeps the raw form and judges transport failures itself.
    struct RawDetail
    {
        enum class Outcome { detail, noSession, serviceUnavailable, missing, refused, requestFailed };
        Outcome outcome = Outcome::requestFailed;
        std::optional<json::WireDocument> content;
        std::optional<QString> serverMessage; // "resMessage" of a refusal, when present
        std::optional<HttpError> error;       // a request that failed without an answer to read
    };
    QCoro::Task<RawDetail> fetchMeetingDetailRaw(QString meetingId);

    QCoro::Task<MeetingActionResult> editMeetingSummary(QJsonObject body);
    QCoro::Task<MeetingActionResult> updateIdentityJudgment(QString description, QString meetingId);
    QCoro::Task<MeetingActionResult> regenerateMeetingModule(QString meetingId, QString moduleWord);
    QCoro::Task<MeetingActionResult> retryMeetingPipeline(QString meetingId);
    QCoro::Task<MeetingSpeakerListResult> fetchCandidateSpeakers(QString meetingId);
    QCoro::Task<MeetingActionResult> updateMeetingSpeaker(QString meetingId, QString segmentId,
                                                          MeetingSpeakerCandidate speaker, bool replaceAll);
    QCoro::Task<MeetingSpeakerCandidateResult> addCandidateSpeaker(QString meetingId, QString speakerName);
    QCoro::Task<MeetingActionResult> completeMeetingTodo(QString meetingId, QString todoId, bool completed);
    QCoro::Task<MeetingShareResult> createShareLink(QString meetingId, QList<MeetingShareModule> modules,
                                                    QList<QCborValue> summaryTemplates = {QCborValue(QStringLiteral("default"))});
    QCoro::Task<MeetingFeedbackResult> submitMeetingFeedback(QString meetingId, MeetingFeedbackTab tab,
                                                             MeetingFeedbackStatus type);
    QCoro::Task<MeetingTemplateNoteSubmitResult> submitTemplateNoteTask(std::optional<QString> counterparty,
                                                                        QString failureMessage, QString meetingId,
                                                                        std::optional<QString> projectId,
                                                                        QString templateId);
    QCoro::Task<MeetingActionResult> editTemplateNote(QString markdownContent, QString meetingId, qint64 noteId);
    QCoro::Task<MeetingActionResult> deleteTemplateNote(QString meetingId, qint64 noteId);
    QCoro::Task<MeetingTemplateCatalogResult> fetchVisibleMeetingTemplates();
    // taskId names the import on the server, so registering it again (a retry after a lost answer
    // or a crash) cannot make a second meeting.
    QCoro::Task<MeetingActionResult> registerMeetingFromOss(std::optional<QString> groupId, QString name,
                                                            QString ossUrlOrObjectKey,
                                                            std::optional<QString> taskId = std::nullopt);
    QCoro::Task<MeetingActionResult> deleteMeeting(QString meetingId);
    QCoro::Task<AudioUrlResult> resolveAudioUrl(QString recordingPathOrUrl);

    // Text elements trimmed (empties dropped; "default" kept), numbers unchanged, anything else
    // dropped; an empty outcome is ["default"].
    [[nodiscard]] static QList<QCborValue> normalizeMeetingShareSummaryTemplates(const QList<QCborValue> &templates);
    // An integer as is, another number truncated, any other value by its decimal text; the
    // fallback when absent or unreadable.
    [[nodiscard]] static qint64 _integer(const json::WireValue &value, qint64 fallback);
    // The service-unavailable text for an HTTP 503 raised by the client, the network text otherwise.
    [[nodiscard]] static QString _meetingRequestErrorMessage(const S &s, const std::optional<HttpError> &error);
    // "http"/"https" URLs with their scheme made "https"; none for anything else.
    [[nodiscard]] static std::optional<QString> httpsUrl(const QString &text);

private:
    [[nodiscard]] S texts() const;
    QCoro::Task<MeetingActionResult> action(QString path, QJsonObject body, QString fallback, bool put = false);
    // A session and a trimmed meeting id (and valid) first, else the expired or the invalid text; then
    // the call with "meetingId" and "userId" added to the fields.
    QCoro::Task<MeetingActionResult> meetingAction(QString path, QString meetingId, QJsonObject fields, QString invalidText,
                                                   QString fallback, bool valid = true);

    HttpManager &m_http;
    MeetingSessionUser m_sessionUser;
    const MessageFacility &m_texts;
};

} // namespace vexo
