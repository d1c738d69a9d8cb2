#pragma once

#include "services/upload/upload_failure.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class HttpManager;

// A signed access URL of a private object and, when a style was asked for, of its processed copy.
struct OssSignedUrlItem
{
    QString signedUrl;
    std::optional<QString> resizeUrl;
};

// Asks the server to sign an object's URL. UI thread only.
class OssSignedUrlService
{
public:
    static inline const QString kPath = QStringLiteral("/quarnasst-management/api/v0/sts/presigned-access-url");
    static inline const QString kThumbnailStyle = QStringLiteral("image/resize,w_200");

    explicit OssSignedUrlService(HttpManager &http) : m_http(http) {}

    QCoro::Task<UploadStep<OssSignedUrlItem>> fetchForOssUrl(QString ossUrl, std::optional<QString> style = std::nullopt);

private:
    HttpManager &m_http;
};

} // namespace vexo
