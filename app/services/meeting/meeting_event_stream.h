#pragma once

#include "network/http_types.h"
#include "network/sse_record_batch.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class HttpByteStream;

enum class MeetingEventStreamEnd {
    ended,     // the body ended
    stopped,   // the reader or the cancel token stopped it
    failed,    // the transport failed while reading
};

// Whether a request ended because it was cancelled (by the token or the HTTP client).
[[nodiscard]] bool isMeetingStreamCancellation(const CancelTokenPtr &token, const std::optional<HttpError> &error);

// Reads an event-stream body's frames in order, handing each to onFrame until it answers false,
// the token is cancelled or the body ends. A stopped body is cancelled, not read to its end.
QCoro::Task<MeetingEventStreamEnd> readMeetingEventStream(std::shared_ptr<HttpByteStream> body, CancelTokenPtr token,
                                                          std::function<bool(const SseRecord &)> onFrame);

} // namespace vexo
