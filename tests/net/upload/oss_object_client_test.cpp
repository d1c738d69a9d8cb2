#include "services/upload/oss_object_client.h"
#include "services/upload/oss_v1_signer.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/object_store_state.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo {
namespace {

using gateway::GatewayServer;
using gateway::ObjectStoreState;

// The stand-in store on a thread of its own, as a real store runs apart from the window: it can
// take a body while the window's thread is busy.
class StoreOnItsOwnThread
{
public:
    StoreOnItsOwnThread()
    {
        m_thread.start();
        m_server = new GatewayServer;
        m_server->moveToThread(&m_thread);
        run([this] { m_listening = m_server->listenLocal(0); });
    }
    ~StoreOnItsOwnThread()
    {
        run([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }

    void run(const std::function<void()> &work) { QMetaObject::invokeMethod(m_server, work, Qt::BlockingQueuedConnection); }
    [[nodiscard]] bool listening() const { return m_listening; }
    QUrl baseUrl()
    {
        QUrl url;
        run([&] { url = m_server->baseUrl(); });
        return url;
    }
    ObjectStoreState::Credentials issue(const QString &user)
    {
        ObjectStoreState::Credentials issued;
        run([&] { issued = m_server->areaState<ObjectStoreState>().issue(user, QDateTime::currentMSecsSinceEpoch()); });
        return issued;
    }
    qsizetype storedBytes(const QString &key)
    {
        qsizetype size = -1;
        run([&] {
            const auto &objects = m_server->areaState<ObjectStoreState>().objects;
            const auto it = objects.constFind(key);
            if (it != objects.constEnd())
                size = it->bytes.size();
        });
        return size;
    }

private:
    QThread m_thread;
    GatewayServer *m_server = nullptr;
    bool m_listening = false;
};

OssRequest signedPut(const ObjectStoreState::Credentials &issued, const QString &key, qint64 size)
{
    OssRequest request{"PUT", ObjectStoreState::kBucket, key, {},
                       {{QStringLiteral("content-type"), QStringLiteral("application/octet-stream")},
                        {QStringLiteral("content-length"), QString::number(size)}}};
    oss_v1::sign(request, {issued.accessKeyId, issued.accessKeySecret, issued.securityToken, issued.expirationMs},
                 QDateTime::currentMSecsSinceEpoch());
    return request;
}

QByteArray bodyOf(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[i] = char((i * 131) & 0xff);
    return body;
}

TEST(OssObjectClientThreadTest, ABodyReachesTheStoreWhileTheWindowsThreadIsBusy)
{
    StoreOnItsOwnThread store;
    ASSERT_TRUE(store.listening());
    OssObjectClient client(store.baseUrl());
    const QString key = QStringLiteral("bench/busy-window.bin");
    constexpr qint64 kSize = 8LL << 20;
    auto sending = client.send(QString(), signedPut(store.issue(QStringLiteral("u-busy")), key, kSize), bodyOf(kSize),
                               CancelToken::create());

    // The window's thread handles no event here: a body pulled through it would stop after its
    // first chunk.
    QElapsedTimer waited;
    waited.start();
    while (store.storedBytes(key) < 0 && waited.elapsed() < 10'000)
        QThread::msleep(20);
    EXPECT_EQ(store.storedBytes(key), kSize);

    const HttpResult result = QCoro::waitFor(std::move(sending));
    ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
    EXPECT_EQ(result.response->statusCode, 200);
}

TEST(OssObjectClientThreadTest, ACancelStopsABodyUnderWayAndSaysSo)
{
    StoreOnItsOwnThread store;
    ASSERT_TRUE(store.listening());
    OssObjectClient client(store.baseUrl());
    const QString key = QStringLiteral("bench/cancelled.bin");
    constexpr qint64 kSize = 64LL << 20;
    const CancelTokenPtr cancel = CancelToken::create();
    bool cancelled = false;
    auto sending = client.send(QString(), signedPut(store.issue(QStringLiteral("u-cancel")), key, kSize),
                               bodyOf(kSize), cancel, [&](qint64 sent, qint64) {
                                   if (sent > 0 && !cancelled) {
                                       cancelled = true;
                                       cancel->cancel(QStringLiteral("left by the user"));
                                   }
                               });
    const HttpResult result = QCoro::waitFor(std::move(sending));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpErrorKind::cancelled);
    EXPECT_EQ(result.error->message, QStringLiteral("left by the user"));
    EXPECT_LT(store.storedBytes(key), 0);
}

TEST(OssObjectClientThreadTest, AClientThatGoesWhileARequestRunsAnswersItAsFailed)
{
    StoreOnItsOwnThread store;
    ASSERT_TRUE(store.listening());
    auto client = std::make_unique<OssObjectClient>(store.baseUrl());
    constexpr qint64 kSize = 64LL << 20;
    bool ended = false;
    std::optional<HttpResult> answer;
    // The coroutine reads its captures through the lambda, so the lambda outlives it.
    const auto wait = [&]() -> QCoro::Task<void> {
        auto sending = client->send(QString(), signedPut(store.issue(QStringLiteral("u-gone")), QStringLiteral("bench/gone.bin"), kSize),
                                    bodyOf(kSize), CancelToken::create());
        answer = co_await std::move(sending);
        ended = true;
    };
    QCoro::Task<void> waiting = wait();
    client.reset();
    QCoro::waitFor(std::move(waiting));
    ASSERT_TRUE(ended);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok());
}

} // namespace
} // namespace vexo
