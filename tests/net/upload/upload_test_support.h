/*
 * Sets up what an upload needs around the in-process gateway: trust in its https certificate, a
 * preference store in a temporary directory, credentials, an object-store client and a signed-in
 * user. Tests get services over these shared objects, inject faults into the store and count
 * requests by kind from the gateway's log. SetUp has to run before a service is made, since
 * makeService dereferences the objects it creates.
 */
#pragma once

#include "common/clock.h"
#include "common/preference_store.h"
#include "network/extra_trust.h"
#include "services/upload/oss_object_client.h"
#include "services/upload/oss_sts_credentials.h"
#include "services/upload/upload_service.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/object_store_state.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace vexo::test {

// A signed-in window's upload pieces over the in-process stand-in and its object store.
class UploadFixture : public HttpManagerFixture
{
protected:
    using Fault = gateway::ObjectStoreState::Fault;
    using Kind = gateway::ObjectStoreState::Kind;

    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        // Signed links point at the stand-in's https listener, which this window is told to trust.
        ASSERT_TRUE(gateway().listenLocalTls());
        // The certificate goes through a file because the variable set below holds a path, not the
        // certificate itself.
        caFile = dir.filePath(QStringLiteral("loopback-ca.pem"));
        QFile ca(caFile);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly) && ca.write(gateway().certificatePem()) > 0);
        ca.close();
        qputenv(kExtraCaFileVariable, caFile.toLocal8Bit());
        prefs = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        credentials = std::make_unique<OssStsCredentialsService>(http(), *clock);
        objectStore = std::make_unique<OssObjectClient>(baseUrl());
        sessionUser = QStringLiteral("u-up");
        signIn(*sessionUser);
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so a later test would otherwise be pointed
        // at a file in a deleted directory.
        qunsetenv(kExtraCaFileVariable);
        HttpManagerFixture::TearDown();
    }

    [[nodiscard]] UploadService makeService()
    {
        // The callback reads sessionUser at each call, so a test can sign the user out or in after
        // the service was made.
        return UploadService(UploadEnvironment{http(), *prefs, *credentials, *objectStore, *clock},
                             [this] { return sessionUser; });
    }

    gateway::ObjectStoreState &store() { return gateway().areaState<gateway::ObjectStoreState>(); }
    void inject(Fault::Action action, Kind kind, int count = 1, int status = 0, int delayMs = 0, int partNumber = 0)
    {
        // A count of 2 is needed to make a dropped part fail, as Qt resends it once by itself.
        store().addFault(Fault{action, kind, count, status, delayMs, partNumber});
    }

    // A file of deterministic bytes that differ per seed.
    QString writeFile(const QString &name, qint64 size, char seed = 'a')
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray block(1 << 16, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 31 + seed) & 0xff);
        // The last write is cut to what remains: 12,000,000 bytes are 183 whole blocks and 6,912
        // bytes. A size of 0 leaves an empty file.
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block.constData(), std::min<qint64>(block.size(), size - written));
        return path;
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Object-store requests of one kind the stand-in received.
    int objectRequests(Kind kind)
    {
        int count = 0;
        for (const gateway::GatewayRequest &request : gateway().requestLog()) {
            if (!request.path().startsWith(QLatin1Char('/') + gateway::ObjectStoreState::kBucket + QLatin1Char('/')))
                continue;
            const QUrlQuery query = request.query();
            const QString method = request.methodName();
            // The query tells apart requests that share a method: a PUT with uploadId is a part,
            // without it a whole object. Other methods, such as the GET of a download, count as
            // any.
            const Kind seen = method == "PUT" ? (query.hasQueryItem("uploadId") ? Kind::part : Kind::put)
                : method == "POST"            ? (query.hasQueryItem("uploads") ? Kind::initiate : Kind::complete)
                : method == "DELETE"          ? (query.hasQueryItem("uploadId") ? Kind::abort : Kind::remove)
                : method == "HEAD"            ? Kind::head
                                              : Kind::any;
            count += seen == kind ? 1 : 0;
        }
        return count;
    }
    int stsRequests() { return int(gateway().requestsTo(OssStsCredentialsService::kPath).size()); }

    // Members are destroyed in reverse order, so the directory and the clock outlast the objects
    // built over them.
    QTemporaryDir dir;
    QString caFile;
    std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<OssStsCredentialsService> credentials;
    std::unique_ptr<OssObjectClient> objectStore;
    std::optional<QString> sessionUser;
};

} // namespace vexo::test
