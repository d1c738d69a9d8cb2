#pragma once

#include "services/upload/oss_object_client.h"
#include "services/upload/upload_failure.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

class Clock;

// Signs and sends object-store requests with the current credentials: expired ones are replaced
// before sending, and a 403 answer replaces them and sends once more. UI thread only.
class OssAuthorisedSender
{
public:
    using Refresher = std::function<QCoro::Task<UploadStep<OssCredentialRecord>>()>;

    OssAuthorisedSender(OssObjectClient &client, Clock &clock, QString host, OssCredentialRecord credentials,
                        Refresher refresher);

    QCoro::Task<UploadStep<HttpResponse>> send(OssRequest request, QByteArray body, CancelTokenPtr cancel,
                                               OssObjectClient::Progress onProgress = {});
    [[nodiscard]] const QString &host() const { return m_host; }

private:
    QCoro::Task<std::optional<UploadFailure>> refresh();

    OssObjectClient &m_client;
    Clock &m_clock;
    QString m_host;
    OssCredentialRecord m_credentials;
    Refresher m_refresher;
};

} // namespace vexo
