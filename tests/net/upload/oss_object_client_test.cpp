#include "network/extra_trust.h"
#include "services/upload/oss_object_client.h"
#include "services/upload/oss_v1_signer.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/object_store_state.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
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
    // The thread starts first because run() blocks until an event loop on that thread takes the
    // call. The server is created here without a parent, as moveToThread() needs, and then handed
    // over.
    StoreOnItsOwnThread()
    {
        m_thread.start();
        m_server = new GatewayServer;
        m_server->moveToThread(&m_thread);
        // Listening happens on the store's thread, so the sockets made there belong to it. The TLS
        // port is tried only when the plain one opened, and m_listening is true only when both
        // did.
        run([this] { m_listening = m_server->listenLocal(0) && m_server->listenLocalTls(0); });
    }
    // The server is deleted on its own thread while that loop still runs. Only then does the loop
    // quit, and wait() keeps the QThread from being destroyed while running, which Qt treats as
    // fatal.
    ~StoreOnItsOwnThread()
    {
        run([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }

    // Blocks the caller until the work is done, so the work may capture the caller's locals by
    // reference and write results into them. Calling it from the store's own thread would
    // deadlock.
    void run(const std::function<void()> &work) { QMetaObject::invokeMethod(m_server, work, Qt::BlockingQueuedConnection); }
    [[nodiscard]] bool listening() const { return m_listening; }
    QUrl baseUrl()
    {
        QUrl url;
        run([&] { url = m_server->baseUrl(); });
        return url;
    }
    QUrl tlsBaseUrl()
    {
        QUrl url;
        run([&] { url = m_server->tlsBaseUrl(); });
        return url;
    }
    QByteArray certificatePem()
    {
        QByteArray pem;
        run([&] { pem = m_server->certificatePem(); });
        return pem;
    }
    ObjectStoreState::Credentials issue(const QString &user)
    {
        ObjectStoreState::Credentials issued;
        run([&] { issued = m_server->areaState<ObjectStoreState>().issue(user, QDateTime::currentMSecsSinceEpoch()); });
        return issued;
    }
    // Gives -1 for a key the store does not hold, which keeps a missing object apart from a stored
    // empty one (0).
    qsizetype storedBytes(const QString &key)
    {
        qsizetype size = -1;
        run([&] {
            const auto &objects = m_server->areaState<ObjectStoreState>().objects;
            const auto it = objects.constFind(key);
            if (it != objects.constEnd())
                size = it->size();
        });
        return size;
    }

private:
    QThread m_thread;
    GatewayServer *m_server = nullptr;
    bool m_listening = false;
};

// The headers are in place before sign() is called, because it signs the request as it stands and
// changes it in place. The body itself is not passed to it, only its length, so size must equal
// that of the body sent later.
OssRequest signedPut(const ObjectStoreState::Credentials &issued, const QString &key, qint64 size)
{
    OssRequest request{"PUT", ObjectStoreState::kBucket, key, {},
                       {{QStringLiteral("content-type"), QStringLiteral("application/octet-stream")},
                        {QStringLiteral("content-length"), QString::number(size)}}};
    oss_v1::sign(request, {issued.accessKeyId, issued.accessKeySecret, issued.securityToken, issued.expirationMs},
                 QDateTime::currentMSecsSinceEpoch());
    return request;
}

// Byte i is i * 131 modulo 256: 0, 131, 6 (262 - 256), 137 and so on. As 131 is odd, 256 bytes
// pass before the pattern repeats.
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
    // Each poll blocks on the store's thread and handles no events on this one. The size stays -1
    // until the object exists; after ten seconds the loop gives up and the check below fails with
    // -1.
    while (store.storedBytes(key) < 0 && waited.elapsed() < 10'000)
        QThread::msleep(20);
    EXPECT_EQ(store.storedBytes(key), kSize);

    // Events are handled here again for the first time since the send, which lets the coroutine
    // resume with the answer.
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
    // 64 MiB leaves plenty of body unsent when the first progress report comes, so the cancel
    // falls in the middle of the transfer.
    constexpr qint64 kSize = 64LL << 20;
    const CancelTokenPtr cancel = CancelToken::create();
    bool cancelled = false;
    auto sending = client.send(QString(), signedPut(store.issue(QStringLiteral("u-cancel")), key, kSize),
                               bodyOf(kSize), cancel, [&](qint64 sent, qint64) {
                                   // Waiting for sent > 0 makes sure the body is under way, and
                                   // the flag limits the cancel to one call however many reports
                                   // follow.
                                   if (sent > 0 && !cancelled) {
                                       cancelled = true;
                                       cancel->cancel(QStringLiteral("left by the user"));
                                   }
                               });
    const HttpResult result = QCoro::waitFor(std::move(sending));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpErrorKind::cancelled);
    EXPECT_EQ(result.error->message, QStringLiteral("left by the user"));
    // Below zero means that no object exists under the key, not even a shortened one.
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
    // A QCoro task starts at once, so this call runs up to the co_await and the request has been
    // handed to the client before the next line destroys it.
    QCoro::Task<void> waiting = wait();
    client.reset();
    // This returns only if the destroyed client still completed its request; a dropped one would
    // leave the wait hanging.
    QCoro::waitFor(std::move(waiting));
    ASSERT_TRUE(ended);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok());
}

// The store's certificate is checked: over https a request reaches the store only when the
// extra-trust setting names the file of its authority, and a file of another one does not help.
TEST(OssObjectClientThreadTest, AnHttpsStoreIsReachedOnlyWhenItsAuthorityIsTrusted)
{
    StoreOnItsOwnThread store;
    ASSERT_TRUE(store.listening());
    StoreOnItsOwnThread other;
    ASSERT_TRUE(other.listening());
    QTemporaryDir dir;
    // Returns the path of the written file. The QFile closes as the lambda returns, so the
    // contents are flushed before a client reads them.
    const auto writePem = [&](const QString &name, const QByteArray &pem) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pem);
        return file.fileName();
    };
    struct Case
    {
        const char *name;
        QString caFile;
        bool reaches;
    };
    const QList<Case> cases{{"nothing named", QString(), false},
                            {"another authority named", writePem("other.pem", other.certificatePem()), false},
                            {"its authority named", writePem("store.pem", store.certificatePem()), true}};
    const auto restore = qScopeGuard([] { qunsetenv(kExtraCaFileVariable); });
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a file removes the variable, which also drops a value inherited from the
        // environment.
        if (c.caFile.isEmpty())
            qunsetenv(kExtraCaFileVariable);
        else
            qputenv(kExtraCaFileVariable, c.caFile.toUtf8());
        // A new client is built after the variable is set, so no case reuses the client of an
        // earlier one.
        OssObjectClient client(store.tlsBaseUrl());
        // Each case has its own key (tls-1, tls-2, tls-3), so an object stored by one cannot pass
        // for that of another.
        const QString key = QStringLiteral("bench/tls-%1.bin").arg(++n);
        constexpr qint64 kSize = 1000;
        const HttpResult result = QCoro::waitFor(client.send(
            QString(), signedPut(store.issue(QStringLiteral("u-tls")), key, kSize), bodyOf(kSize), CancelToken::create()));
        EXPECT_EQ(result.ok(), c.reaches);
        EXPECT_EQ(store.storedBytes(key), c.reaches ? kSize : -1);
        if (!c.reaches) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->kind, HttpErrorKind::badCertificate) << result.error->describe().toStdString();
            // The failure comes from the TLS handshake, before any HTTP answer exists.
            EXPECT_FALSE(result.error->response.has_value());
        }
    }
}

// The store is reached through the proxy the app's other requests take (the application's).
TEST(OssObjectClientThreadTest, RequestsGoThroughTheApplicationsProxy)
{
    StoreOnItsOwnThread store;
    ASSERT_TRUE(store.listening());
    // A proxy that notes what it is asked and answers every request with a 502.
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    QByteArray asked;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = proxy.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &asked] {
            // Only the first chunk is answered. The rest of the request may arrive in further
            // chunks, which are recorded without a second 502.
            const bool first = asked.isEmpty();
            asked += socket->readAll();
            if (first)
                socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        });
    });
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });

    // The proxy is given the whole address; the store's name need not resolve here.
    OssObjectClient client(QUrl(QStringLiteral("http://store.example")));
    const HttpResult proxied = QCoro::waitFor(client.send(QString(),
                                                          signedPut(store.issue(QStringLiteral("u-proxy")),
                                                                    QStringLiteral("bench/proxied.bin"), 100),
                                                          bodyOf(100), CancelToken::create()));
    ASSERT_FALSE(proxied.ok());
    // A refusal by status still carries its response, unlike the certificate failure above.
    ASSERT_TRUE(proxied.error->response) << proxied.error->describe().toStdString();
    EXPECT_EQ(proxied.error->response->statusCode, 502);
    // A request to an HTTP proxy names the full address in its first line, where a direct one
    // would name only the path.
    EXPECT_TRUE(asked.startsWith("PUT http://store.example/")) << asked.left(200).toStdString();

    // As with Qt's own requests, a store on the loopback is reached without the proxy.
    asked.clear();
    // The application proxy is still set here, so an empty record at the end shows that the client
    // itself passed it by.
    OssObjectClient local(store.baseUrl());
    const QString key = QStringLiteral("bench/local.bin");
    const HttpResult direct = QCoro::waitFor(
        local.send(QString(), signedPut(store.issue(QStringLiteral("u-proxy")), key, 100), bodyOf(100), CancelToken::create()));
    ASSERT_TRUE(direct.ok()) << direct.error->describe().toStdString();
    EXPECT_EQ(store.storedBytes(key), 100);
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
} // namespace vexo
