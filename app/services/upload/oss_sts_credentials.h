#pragma once

#include "common/wire_tree.h"
#include "services/upload/oss_v1_signer.h"
#include "services/upload/upload_failure.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class Clock;
class HttpManager;

// The object-store credentials the server issues for a short while.
struct OssStsCredentials
{
    QString accessKeyId;
    QString accessKeySecret;
    QString stsToken;
    qint64 expiration = 0; // ms since the epoch, UTC
    QString bucket;
    QString endpoint;

    [[nodiscard]] OssCredentialRecord toAuth() const { return {accessKeyId, accessKeySecret, stsToken, expiration}; }
    // The credentials of an answer's content: an object, or a list whose first element is one.
    [[nodiscard]] static UploadStep<OssStsCredentials> fromContent(const json::WireValue &content);
};

// Fetches and caches the STS credentials of one window. The cache belongs to one user: a fetch
// for another user, or clear() at sign-out, drops it. UI thread only.
class OssStsCredentialsService
{
public:
    static inline const QString kPath = QStringLiteral("/quarnasst-management/api/v0/sts/credentials");
    // Cached credentials are reused only while they have more than this left.
    static constexpr qint64 kReuseMarginMs = 60'000;

    OssStsCredentialsService(HttpManager &http, Clock &clock) : m_http(http), m_clock(clock) {}

    QCoro::Task<UploadStep<OssStsCredentials>> fetch(QString userId, bool forceRefresh = false);
    void clear()
    {
        m_cached.reset();
        ++m_generation;
    }
    [[nodiscard]] Clock &clock() { return m_clock; }

private:
    struct Cached
    {
        QString userId;
        OssStsCredentials credentials;
    };

    HttpManager &m_http;
    Clock &m_clock;
    std::optional<Cached> m_cached;
    quint64 m_generation = 0;
    // A fetch outlives the service when its window closes while the answer is on its way.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vexo
