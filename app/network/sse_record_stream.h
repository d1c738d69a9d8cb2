#pragma once

#include "network/sse_frame_parser.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class HttpByteStream;
class SseIdleWatchdog;

// The records of an event-stream body as they arrive; every stream consumer reads its body through
// this. The stream ends with the body, with the body's transport error, or at once with the parser's
// own error when a frame outgrows the cap; the body is then cancelled, not read and thrown away.
// UI thread only.
class SseRecordStream
{
public:
    explicit SseRecordStream(std::shared_ptr<HttpByteStream> body, SseFrameParser parser = SseFrameParser());
    // Reads the body through its idle watchdog, which must outlive the stream; the watchdog's own
    // verdict (idle, unreachable) is read from it.
    explicit SseRecordStream(SseIdleWatchdog &guard, SseFrameParser parser = SseFrameParser());

    // The records completed by the next bytes (possibly none); no value once the stream has ended.
    // The records are views that live as long as their batch.
    QCoro::Task<std::optional<SseRecordBatch>> next();
    // Why the stream ended: the transport's message or the parser's; none after a clean end.
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool hasEnded() const { return m_ended; }

private:
    std::shared_ptr<HttpByteStream> m_body;
    SseIdleWatchdog *m_guard = nullptr;
    SseFrameParser m_parser;
    std::optional<QString> m_error;
    bool m_ended = false;
};

} // namespace vexo
