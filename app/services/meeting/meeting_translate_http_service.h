#pragma once

#include "network/http_types.h"
#include "network/sse_record_batch.h"
#include "services/meeting/meeting_translation_target.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class HttpManager;
class MessageFacility;
class S;
using MeetingSessionUser = std::function<std::optional<QString>()>;

struct MeetingTranslatedSegment
{
    QString segmentId;
    QString translatedText;
};

struct MeetingTranslateStatusResult
{
    bool isComplete = false;
    QList<MeetingTranslatedSegment> segments;
    std::optional<QString> resMessage;
};

// One event of the translation stream; a failure carries an error code or message.
struct MeetingTranslateSseEvent
{
    QString segmentId;
    QString targetLanguage;
    bool isEnd = false;
    std::optional<QString> translatedText;
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;

    [[nodiscard]] bool isFailure() const
    {
        return !errorCode.value_or(QString()).isEmpty() || !errorMessage.value_or(QString()).isEmpty();
    }
};

// The server's after-the-fact translation: the status request and the translation event stream.
// Neither throws: failures are results, and the stream ends with one failure event. UI thread.
class MeetingTranslateHttpService
{
public:
    static inline const QString kStatusPath = QStringLiteral("/quarnasst-meeting/v0/meeting/translate/status");
    static inline const QString kStreamPath = QStringLiteral("/quarnasst-meeting/v0/meeting/translate");
    static inline const QString kHttpClientFailure = QStringLiteral("HTTP_CLIENT_ERROR");

    MeetingTranslateHttpService(HttpManager &http, MeetingSessionUser sessionUser, const MessageFacility &texts);

    QCoro::Task<MeetingTranslateStatusResult> fetchTranslateStatus(QString meetingId, MeetingTranslationTarget target);
    // Calls onEvent for each event in order until the stream ends, the token is cancelled or onEvent
    // answers false. A cancelled request ends without an event.
    QCoro::Task<void> translateStream(CancelTokenPtr cancelToken, QString meetingId, MeetingTranslationTarget target,
                                      std::function<bool(const MeetingTranslateSseEvent &)> onEvent);

    [[nodiscard]] static std::optional<MeetingTranslateSseEvent> parseSseFrame(const SseRecord &frame);
    // The window's texts.
    [[nodiscard]] S texts() const;

private:
    HttpManager &m_http;
    MeetingSessionUser m_sessionUser;
    const MessageFacility &m_texts;
};

} // namespace vexo
