/*
 * Signs object-store requests with the held credentials and sends them, fetching new credentials
 * when the old ones have expired or the store answers 403. send() signs a fresh copy of the
 * request for each attempt, so the second attempt carries whatever refresh() has stored. A failed
 * refresh ends the send with the refresher's own failure.
 */
#include "services/upload/oss_authorised_sender.h"

#include "common/clock.h"

namespace vexo {

OssAuthorisedSender::OssAuthorisedSender(OssObjectClient &client, Clock &clock, QString host,
                                         OssCredentialRecord credentials, Refresher refresher)
    : m_client(client)
    , m_clock(clock)
    , m_host(std::move(host))
    , m_credentials(std::move(credentials))
    , m_refresher(std::move(refresher))
{
}

QCoro::Task<std::optional<UploadFailure>> OssAuthorisedSender::refresh()
{
    UploadStep<OssCredentialRecord> fresh = co_await m_refresher();
    if (!fresh.ok())
        co_return fresh.failure;
    // The new credentials stay for later sends too; on a failure above the old ones remain in
    // place.
    m_credentials = *fresh.value;
    co_return std::nullopt;
}

QCoro::Task<UploadStep<HttpResponse>> OssAuthorisedSender::send(OssRequest request, QByteArray body,
                                                               CancelTokenPtr cancel, OssObjectClient::Progress onProgress)
{
    using Step = UploadStep<HttpResponse>;
    if (m_credentials.isExpiredAt(m_clock.nowMs())) {
        if (auto failure = co_await refresh())
            co_return Step::fail(*failure);
    }
    for (int attempt = 0;; ++attempt) {
        OssRequest signedRequest = request;
        oss_v1::sign(signedRequest, m_credentials, m_clock.nowMs());
        auto sending = m_client.send(m_host, std::move(signedRequest), body, cancel, onProgress);
        HttpResult result = co_await std::move(sending);
        if (result.ok())
            co_return Step::success(std::move(*result.response));
        UploadFailure failure = UploadFailure::of(std::move(*result.error));
        // A 403 on attempt 0 leads to a refresh and attempt 1; a failure of attempt 1 is returned
        // whatever its status.
        if (attempt > 0 || failure.status() != 403)
            co_return Step::fail(std::move(failure));
        if (auto refreshFailure = co_await refresh())
            co_return Step::fail(*refreshFailure);
    }
}

} // namespace vexo
