#pragma once

#include "network/http_types.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>

class QNetworkReply;

namespace vexo {

class TransferGuard;

// The body of a streaming answer, delivered as it arrives. UI thread only.
// Read with readAll() after readyRead(), or co_await next() until it gives none.
class HttpByteStream : public QObject
{
    Q_OBJECT

public:
    HttpByteStream(std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply, std::unique_ptr<TransferGuard> guard,
                   HttpResponse head, std::shared_ptr<void> keepAlive, QObject *parent = nullptr);
    ~HttpByteStream() override;

    [[nodiscard]] const HttpResponse &head() const { return m_head; }
    [[nodiscard]] QByteArray readAll();
    [[nodiscard]] bool atEnd() const { return m_finished && m_buffer.isEmpty(); }
    [[nodiscard]] bool isFinished() const { return m_finished; }
    // Why the stream ended early (time-out, cancel, transport), none after a clean end.
    [[nodiscard]] const std::optional<HttpError> &error() const { return m_error; }
    // The next bytes; none once the stream has ended and everything was read.
    QCoro::Task<std::optional<QByteArray>> next();
    void cancel();

signals:
    void readyRead();
    void finished();

private:
    void onReadyRead();
    void onFinished();
    // Resumes a waiting next() from the event loop, never from inside the reply's signals.
    void wakeWaiter();

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> m_reply;
    std::unique_ptr<TransferGuard> m_guard;
    HttpResponse m_head;
    std::shared_ptr<void> m_keepAlive; // the client whose network manager owns the reply
    QByteArray m_buffer;
    std::optional<HttpError> m_error;
    bool m_finished = false;
    std::coroutine_handle<> m_waiter;
};

struct HttpStreamResult
{
    std::shared_ptr<HttpByteStream> stream;
    std::optional<HttpError> error;

    [[nodiscard]] bool ok() const { return stream && !error; }
};

} // namespace vexo
