/*
 * Collects a reply's body in a buffer as it arrives and hands it out through readAll() or the
 * coroutine next(). Both take from the same buffer, so each byte is delivered once, to whichever
 * asks first. The end of the reply records the error, if any, and wakes a waiting next().
 */
#include "network/http_byte_stream.h"

#include "network/http_client.h"

#include <QNetworkReply>


namespace vexo {

HttpByteStream::HttpByteStream(std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply,
                               std::unique_ptr<TransferGuard> guard, HttpResponse head, std::shared_ptr<void> keepAlive,
                               QObject *parent)
    : QObject(parent)
    , m_reply(std::move(reply))
    , m_guard(std::move(guard))
    , m_head(std::move(head))
    , m_keepAlive(std::move(keepAlive))
{
    // Bytes that came with the head were announced before the connections below exist, so they are
    // fetched now.
    m_buffer = m_reply->readAll();
    connect(m_reply.get(), &QNetworkReply::readyRead, this, &HttpByteStream::onReadyRead);
    connect(m_reply.get(), &QNetworkReply::finished, this, &HttpByteStream::onFinished);
    // A reply that has already finished will not signal again; queueing lets the creator connect
    // first.
    if (m_reply->isFinished())
        QMetaObject::invokeMethod(this, &HttpByteStream::onFinished, Qt::QueuedConnection);
}

HttpByteStream::~HttpByteStream()
{
    // The reply goes before the guard that watches it.
    m_reply.reset();
    m_guard.reset();
}

QByteArray HttpByteStream::readAll()
{
    return std::exchange(m_buffer, {});
}

void HttpByteStream::onReadyRead()
{
    m_buffer += m_reply->readAll();
    wakeWaiter();
    emit readyRead();
}

void HttpByteStream::onFinished()
{
    if (m_finished)
        return;
    // An aborted reply is already closed and has nothing more to read.
    if (m_reply->isOpen())
        m_buffer += m_reply->readAll();
    m_finished = true;
    // The guard knows why it aborted, while the reply would only report a cancelled operation.
    m_error = m_guard->abortError();
    if (!m_error)
        m_error = errorForReply(m_reply.get(), m_head);
    wakeWaiter();
    emit finished();
}

void HttpByteStream::wakeWaiter()
{
    if (!m_waiter)
        return;
    // Taking the handle out first means a second wake-up cannot resume the same waiter twice.
    QMetaObject::invokeMethod(this, [waiter = std::exchange(m_waiter, {})] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<QByteArray>> HttpByteStream::next()
{
    struct Progress
    {
        HttpByteStream *stream;
        bool await_ready() const noexcept { return !stream->m_buffer.isEmpty() || stream->m_finished; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { stream->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    // Checked again after each wake-up, as a readAll() in between may have emptied the buffer.
    while (m_buffer.isEmpty() && !m_finished)
        co_await Progress{this};
    if (!m_buffer.isEmpty())
        co_return readAll();
    co_return std::nullopt;
}

void HttpByteStream::cancel()
{
    if (!m_finished)
        m_guard->abortWith(HttpErrorKind::cancelled, QStringLiteral("Request cancelled"));
}

} // namespace vexo
