/*
 * Turns an HTTP body into batches of parsed event-stream records, one input chunk per call to
 * next(). The bytes come from the body or through the idle watchdog, depending on which
 * constructor set its pointer. When the input ends or the parser fails, the ended flag is set and
 * later calls return nothing without touching the source again.
 */
#include "network/sse_record_stream.h"

#include "network/http_byte_stream.h"
#include "network/sse_idle_watchdog.h"

namespace vexo {

SseRecordStream::SseRecordStream(std::shared_ptr<HttpByteStream> body, SseFrameParser parser)
    : m_body(std::move(body)), m_parser(std::move(parser))
{
}

SseRecordStream::SseRecordStream(SseIdleWatchdog &guard, SseFrameParser parser)
    : m_guard(&guard), m_parser(std::move(parser))
{
}

QCoro::Task<std::optional<SseRecordBatch>> SseRecordStream::next()
{
    if (m_ended)
        co_return std::nullopt;
    // Two plain awaits: g++ 12 mishandles a co_await inside a conditional expression.
    std::optional<QByteArray> chunk;
    if (m_guard)
        chunk = co_await m_guard->next();
    else
        chunk = co_await m_body->next();
    if (!chunk) {
        m_ended = true;
        if (m_guard && m_guard->inputError())
            m_error = m_guard->inputError()->message;
        else if (!m_guard && m_body->error())
            m_error = m_body->error()->message;
        // The parser may still hold records when the input ends, so a last batch can be returned
        // while hasEnded() is already true.
        SseRecordBatch rest = m_parser.finish();
        if (rest.isEmpty())
            co_return std::nullopt;
        co_return std::move(rest);
    }
    SseRecordBatch records = m_parser.feed(*chunk);
    if (m_parser.failed()) {
        // Records completed before the oversized frame still count; nothing after it is read.
        m_ended = true;
        m_error = m_parser.error();
        if (m_guard)
            m_guard->cancel();
        else
            m_body->cancel();
    }
    co_return records;
}

} // namespace vexo
