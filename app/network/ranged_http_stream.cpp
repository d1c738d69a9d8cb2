#include "network/ranged_http_stream.h"

#include "network/url_redaction.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <cstring>

namespace vexo {

namespace detail {

// What the reader and the fetching thread share, under its mutex.
struct RangedHttpShared
{
    QMutex mutex;
    QWaitCondition changed; // bytes came, the length became known, the fetch ended or failed
    QByteArray held;        // the resource's bytes from heldFrom on
    qint64 heldFrom = 0;
    qint64 length = -1;     // unknown until an answer tells it
    bool ended = false;     // the current GET has delivered its last byte
    bool fetcherWaits = false; // the current GET waits for room in held
    QString failure;
    bool aborted = false;
    quint64 generation = 0; // of the current GET; bytes of an earlier one are dropped
    quint64 progress = 0;   // anything heard from the fetcher
    int fetches = 0;
    int readersWaiting = 0; // reads and size queries waiting for the fetcher
};

// Runs the GETs on the stream's thread.
class RangedHttpFetcher : public QObject
{
public:
    RangedHttpFetcher(QUrl url, std::optional<QSslConfiguration> tls, std::shared_ptr<RangedHttpShared> shared)
        : m_url(std::move(url))
        , m_tls(std::move(tls))
        , m_shared(std::move(shared))
        , m_network(new QNetworkAccessManager(this))
    {
        m_network->setTransferTimeout(0); // the reader's own stall bound applies
    }

    void start(qint64 from, quint64 generation)
    {
        dropReply();
        m_from = from;
        m_generation = generation;
        m_skip = 0;
        m_headRead = false;
        QNetworkRequest request(m_url);
        if (m_tls)
            request.setSslConfiguration(*m_tls);
        request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-');
        m_reply = m_network->get(request);
        // Qt stops reading the socket while this much waits unread: the window bounds the rest.
        m_reply->setReadBufferSize(kChunkBytes);
        connect(m_reply, &QNetworkReply::readyRead, this, &RangedHttpFetcher::pull);
        connect(m_reply, &QNetworkReply::finished, this, &RangedHttpFetcher::pull);
    }

    // Moves what has come into the shared window, as far as it has room; notes the end or failure.
    void pull()
    {
        if (!m_reply)
            return;
        if (!m_headRead && (m_reply->isFinished() || m_reply->bytesAvailable() > 0) && !readHead())
            return;
        for (;;) {
            qint64 room = 0;
            {
                QMutexLocker lock(&m_shared->mutex);
                if (m_shared->generation != m_generation || m_shared->aborted)
                    return;
                room = RangedHttpStream::kWindowBytes - m_shared->held.size();
                m_shared->fetcherWaits = room <= 0 && m_reply->bytesAvailable() > 0;
                if (m_shared->fetcherWaits)
                    return;
            }
            QByteArray bytes = m_reply->read(std::min(room, m_reply->bytesAvailable()));
            if (m_skip > 0) {
                const qint64 skipped = std::min<qint64>(m_skip, bytes.size());
                bytes.remove(0, skipped);
                m_skip -= skipped;
            }
            QMutexLocker lock(&m_shared->mutex);
            if (m_shared->generation != m_generation)
                return;
            const bool done = m_reply->isFinished() && m_reply->bytesAvailable() == 0;
            if (!bytes.isEmpty())
                m_shared->held.append(bytes);
            if (done) {
                const QNetworkReply::NetworkError error = m_reply->error();
                if (error != QNetworkReply::NoError)
                    fail(lock, m_reply->errorString());
                else {
                    m_shared->ended = true;
                    if (m_shared->length < 0)
                        m_shared->length = m_shared->heldFrom + m_shared->held.size();
                }
            }
            ++m_shared->progress;
            m_shared->changed.wakeAll();
            if (done || m_reply->bytesAvailable() == 0)
                return;
        }
    }

    void dropReply()
    {
        if (!m_reply)
            return;
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }

private:
    static constexpr qint64 kChunkBytes = 256 * 1024;

    // The answer's status and extent; false (and the stream failed) when it is not what was asked.
    bool readHead()
    {
        m_headRead = true;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->generation != m_generation)
            return false;
        if (status == 0) {
            // No answer at all: the connection or its certificate failed.
            fail(lock, m_reply->errorString());
            return false;
        }
        if (status == 206) {
            static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-\\d+/(\\d+|\\*)$"));
            const QRegularExpressionMatch match = range.match(QString::fromLatin1(m_reply->rawHeader("Content-Range")));
            if (!match.hasMatch() || match.captured(1).toLongLong() != m_from) {
                fail(lock, QStringLiteral("the answer is not the range asked for"));
                return false;
            }
            if (match.captured(2) != QLatin1String("*"))
                m_shared->length = match.captured(2).toLongLong();
        } else if (status == 200) {
            // A store that ignores ranges sends it all: what lies before the reader is passed over.
            m_skip = m_from;
            bool known = false;
            const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known)
                m_shared->length = length;
        } else if (status == 416 && m_from > 0) {
            // Asked from the end: nothing is left.
            m_shared->ended = true;
            if (m_shared->length < 0)
                m_shared->length = m_from;
            m_shared->changed.wakeAll();
            dropReplyLater();
            return false;
        } else {
            fail(lock, QStringLiteral("HTTP %1").arg(status));
            return false;
        }
        ++m_shared->progress;
        m_shared->changed.wakeAll();
        return true;
    }

    void fail(QMutexLocker<QMutex> &, const QString &reason)
    {
        if (m_shared->failure.isEmpty()) {
            m_shared->failure = reason;
            qWarning().noquote() << QStringLiteral("[MediaStream] %1: %2").arg(redactUrlForLog(m_url), reason);
        }
        m_shared->changed.wakeAll();
    }

    // From inside the reply's own signal: it goes from the event loop.
    void dropReplyLater()
    {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }

    const QUrl m_url;
    const std::optional<QSslConfiguration> m_tls;
    const std::shared_ptr<RangedHttpShared> m_shared;
    QNetworkAccessManager *m_network; // a child
    QNetworkReply *m_reply = nullptr;  // the current GET, a child of m_network
    qint64 m_from = 0;
    quint64 m_generation = 0;
    qint64 m_skip = 0;
    bool m_headRead = false;
};

} // namespace detail

RangedHttpStream::RangedHttpStream(QUrl url, std::optional<QSslConfiguration> tls, std::chrono::milliseconds stall)
    : m_shared(std::make_shared<detail::RangedHttpShared>())
    , m_thread(std::make_unique<QThread>())
    , m_fetcher(new detail::RangedHttpFetcher(std::move(url), std::move(tls), m_shared))
    , m_stall(stall)
{
    m_thread->setObjectName(QStringLiteral("vexo-media-fetch"));
    m_fetcher->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_fetcher, &QObject::deleteLater);
    m_thread->start();
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QMutexLocker lock(&m_shared->mutex);
    restartAt(0);
}

RangedHttpStream::~RangedHttpStream()
{
    abort();
    detail::RangedHttpFetcher *fetcher = m_fetcher;
    QMetaObject::invokeMethod(fetcher, [fetcher] { fetcher->dropReply(); }, Qt::QueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void RangedHttpStream::abort()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->aborted = true;
    m_shared->changed.wakeAll();
}

int RangedHttpStream::fetchesStarted() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->fetches;
}

bool RangedHttpStream::waitingForBytes() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->readersWaiting > 0;
}

void RangedHttpStream::restartAt(qint64 from) const
{
    detail::RangedHttpShared &s = *m_shared;
    const quint64 generation = ++s.generation;
    s.held.clear();
    s.heldFrom = from;
    s.ended = false;
    s.fetcherWaits = false;
    ++s.fetches;
    detail::RangedHttpFetcher *fetcher = m_fetcher;
    QMetaObject::invokeMethod(fetcher, [fetcher, from, generation] { fetcher->start(from, generation); }, Qt::QueuedConnection);
}

qint64 RangedHttpStream::size() const
{
    detail::RangedHttpShared &s = *m_shared;
    QMutexLocker lock(&s.mutex);
    QDeadlineTimer quiet(m_stall);
    quint64 heard = s.progress;
    while (s.length < 0 && s.failure.isEmpty() && !s.aborted && !s.ended) {
        ++s.readersWaiting;
        const bool woken = s.changed.wait(&s.mutex, quiet);
        --s.readersWaiting;
        if (!woken && s.progress == heard)
            return 0;
        if (s.progress != heard) {
            heard = s.progress;
            quiet.setRemainingTime(m_stall);
        }
    }
    return std::max<qint64>(s.length, 0);
}

qint64 RangedHttpStream::readData(char *data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    const qint64 at = pos();
    detail::RangedHttpShared &s = *m_shared;
    QMutexLocker lock(&s.mutex);
    const auto wakeFetcher = [&] {
        if (!s.fetcherWaits)
            return;
        s.fetcherWaits = false;
        detail::RangedHttpFetcher *fetcher = m_fetcher;
        QMetaObject::invokeMethod(fetcher, [fetcher] { fetcher->pull(); }, Qt::QueuedConnection);
    };
    QDeadlineTimer quiet(m_stall);
    quint64 heard = s.progress;
    for (;;) {
        if (s.aborted)
            return -1;
        if (!s.failure.isEmpty()) {
            setErrorString(s.failure);
            return -1;
        }
        if (s.length >= 0 && at >= s.length)
            return 0;
        const qint64 heldEnd = s.heldFrom + s.held.size();
        if (at >= s.heldFrom && at < heldEnd) {
            const qint64 count = std::min(maxSize, heldEnd - at);
            std::memcpy(data, s.held.constData() + (at - s.heldFrom), size_t(count));
            // Dropped in steps of the kept span, so that most reads move nothing.
            const qint64 behind = at + count - s.heldFrom;
            if (behind > 2 * kBehindBytes) {
                const qint64 drop = behind - kBehindBytes;
                s.held.remove(0, drop);
                s.heldFrom += drop;
                wakeFetcher();
            }
            return count;
        }
        if (s.ended && at >= heldEnd)
            return 0;
        if (at < s.heldFrom || at > heldEnd + kAheadBytes) {
            restartAt(at);
        } else if (at - s.heldFrom > kBehindBytes) {
            // Ahead of what has come: what lies before the reader makes room for what it waits for.
            const qint64 drop = std::min(at - kBehindBytes, heldEnd) - s.heldFrom;
            s.held.remove(0, drop);
            s.heldFrom += drop;
            wakeFetcher();
        }
        ++s.readersWaiting;
        const bool woken = s.changed.wait(&s.mutex, quiet);
        --s.readersWaiting;
        if (!woken && s.progress == heard) {
            s.failure = QStringLiteral("no data for %1 ms").arg(m_stall.count());
            qWarning().noquote() << QStringLiteral("[MediaStream] %1").arg(s.failure);
        }
        if (s.progress != heard) {
            heard = s.progress;
            quiet.setRemainingTime(m_stall);
        }
    }
}

qint64 RangedHttpStream::writeData(const char *, qint64)
{
    return -1;
}

} // namespace vexo
