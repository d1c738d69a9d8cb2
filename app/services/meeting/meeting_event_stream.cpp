/*
 * Pulls batches of records from a response body, passes them on one by one and reports why reading
 * ended.
 */
#include "services/meeting/meeting_event_stream.h"

#include "network/http_byte_stream.h"
#include "network/sse_record_stream.h"

namespace vexo {

bool isMeetingStreamCancellation(const CancelTokenPtr &token, const std::optional<HttpError> &error)
{
    return (token && token->isCancelled()) || (error && error->kind == HttpErrorKind::cancelled);
}

QCoro::Task<MeetingEventStreamEnd> readMeetingEventStream(std::shared_ptr<HttpByteStream> body, CancelTokenPtr token,
                                                          std::function<bool(const SseRecord &)> onFrame)
{
    SseRecordStream records(body);
    while (const std::optional<SseRecordBatch> batch = co_await records.next()) {
        for (const SseRecord &frame : *batch) {
            // Tested per frame, so the rest of a batch is not delivered after a cancellation.
            if ((token && token->isCancelled()) || !onFrame(frame)) {
                body->cancel();
                co_return MeetingEventStreamEnd::stopped;
            }
        }
    }
    // Must come before the error test: a cancelled read can also leave an error, and would then be
    // reported as failed.
    if (isMeetingStreamCancellation(token, body->error()))
        co_return MeetingEventStreamEnd::stopped;
    co_return records.error() ? MeetingEventStreamEnd::failed : MeetingEventStreamEnd::ended;
}

} // namespace vexo
