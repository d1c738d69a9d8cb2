#pragma once

#include "network/http_types.h"
#include "network/sse_record_batch.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class HttpManager;
class MessageFacility;

enum class MeetingWordInterpretEventType { start, chunk, end, error };

struct MeetingWordInterpretRequest
{
    QString taskId;
    QString meetingId;
    QString selectedText;
    QString meetingContext;
    qint64 offsetMs = 0;
    QString scheduleId;
};

struct MeetingWordInterpretSseEvent
{
    MeetingWordInterpretEventType type = MeetingWordInterpretEventType::error;
    std::optional<QString> taskId;
    std::optional<QString> content;
    std::optional<qint64> seq;
    std::optional<QString> message;
    std::optional<QString> code;
    bool retryable = false;
};

// Posts one selected-word explanation request and turns its event stream into typed events; every
// failure on this side (no meeting id, no body, transport) becomes one error event, so the stream
// itself never fails. UI thread.
class MeetingWordInterpretHttpService
{
public:
    static inline const QString kPath = QStringLiteral("/quarnasst-meeting/v1/meeting/selection-interpret");
    static inline const QString kTransportFailure = QStringLiteral("HTTP_CLIENT_ERROR");

    MeetingWordInterpretHttpService(HttpManager &http, const MessageFacility &texts);

    // Calls onEvent for each event in order until the stream ends, the token is cancelled or onEvent
    // answers false. A cancelled request ends without an event.
    QCoro::Task<void> interpret(MeetingWordInterpretRequest request, CancelTokenPtr cancelToken,
                                std::function<bool(const MeetingWordInterpretSseEvent &)> onEvent);

    [[nodiscard]] std::optional<MeetingWordInterpretSseEvent> parseSseFrame(const SseRecord &frame) const;
    [[nodiscard]] const MessageFacility &texts() const { return m_texts; }

private:
    HttpManager &m_http;
    const MessageFacility &m_texts;
};

} // namespace vexo
