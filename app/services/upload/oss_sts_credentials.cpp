/*
 * Fetches temporary credentials, checks them and keeps one set for reuse. fetch() answers from the
 * cache while the user matches and enough lifetime remains; otherwise it asks the server and
 * passes the content to fromContent(). The service can be cleared or destroyed during that wait,
 * so the generation and the alive marker are captured before it and checked after it.
 */
#include "services/upload/oss_sts_credentials.h"

#include "common/clock.h"
#include "common/json_read.h"
#include "network/http_json.h"

namespace vexo {

UploadStep<OssStsCredentials> OssStsCredentials::fromContent(const json::WireValue &content)
{
    json::WireValue object = content;
    if (content.isArray()) {
        const auto elements = content.elements();
        // Elements after the first are ignored; an empty list leaves a default value for the
        // object check below.
        object = elements.begin() != elements.end() ? *elements.begin() : json::WireValue();
    }
    if (!object.isMap())
        return UploadStep<OssStsCredentials>::fail(UploadFailure::of(QStringLiteral("sts_invalid_resContent")));
    const auto text = [&object](const char *key) { return json::textOrEmpty(json::at(object, key)); };
    OssStsCredentials credentials{text("accessKeyId"), text("accessKeySecret"), text("stsToken"),
                                  json::truncatedInteger(json::at(object, "expiration")), text("bucket"),
                                  text("endpoint")};
    // The expiration is not checked here. A past one still succeeds, but the cached copy is then
    // not reused.
    if (credentials.accessKeyId.isEmpty() || credentials.accessKeySecret.isEmpty() || credentials.stsToken.isEmpty()
        || credentials.bucket.isEmpty() || credentials.endpoint.isEmpty())
        return UploadStep<OssStsCredentials>::fail(UploadFailure::of(QStringLiteral("sts_incomplete_fields")));
    return UploadStep<OssStsCredentials>::success(std::move(credentials));
}

QCoro::Task<UploadStep<OssStsCredentials>> OssStsCredentialsService::fetch(QString userId, bool forceRefresh)
{
    using Step = UploadStep<OssStsCredentials>;
    if (forceRefresh || (m_cached && m_cached->userId != userId))
        m_cached.reset();
    // With now at 1'000'000, an expiration of 1'060'000 is not reused, while 1'060'001 is.
    if (m_cached && m_clock.nowMs() + kReuseMarginMs < m_cached->credentials.expiration)
        co_return Step::success(m_cached->credentials);

    const quint64 generation = m_generation;
    // Held in the coroutine's frame, so it can be tested after the service is gone.
    const std::weak_ptr<int> alive = m_alive;
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, kPath, {.jsonContentType = true});
    const HttpResult result = co_await std::move(request);
    // Must come before any member is touched: once the marker has expired, the members no longer
    // exist.
    if (alive.expired())
        co_return Step::fail(UploadFailure::of(QStringLiteral("The window that asked for the credentials is gone")));
    if (result.error)
        co_return Step::fail(UploadFailure::of(*result.error));
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    if (json::textOrEmpty(json::at(envelope.body, "resCode")) != QLatin1String("OK"))
        co_return Step::fail(UploadFailure::of(envelopeFailureText(envelope.body)));
    Step step = OssStsCredentials::fromContent(json::at(envelope.body, "resContent"));
    // A sign-out while the answer was on its way must not refill the cache.
    if (step.ok() && generation == m_generation)
        m_cached = Cached{userId, *step.value};
    co_return step;
}

} // namespace vexo
