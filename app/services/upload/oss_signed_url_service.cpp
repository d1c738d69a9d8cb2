/*
 * Posts an object's URL, and optionally a processing style, to the server and reads the signed URL
 * out of the answer. The answer's shape is not fixed: urlHolder() first picks the object that
 * should hold the URLs, then firstText() tries several key names in it. Blank input, an HTTP
 * error, a refused envelope and a missing URL each end the fetch with a failed step.
 */
#include "services/upload/oss_signed_url_service.h"

#include "common/json_read.h"
#include "network/http_json.h"

#include <QJsonObject>

namespace vexo {

namespace {

// Tries, in order, resObject as an object, the first element of a resObject list, resContent as an
// object, and finally the body itself. The first match is taken even if it holds no URL.
json::WireValue urlHolder(const json::WireValue &body)
{
    const json::WireValue resObject = json::at(body, "resObject");
    if (resObject.isMap())
        return resObject;
    if (resObject.isArray()) {
        const auto elements = resObject.elements();
        if (elements.begin() != elements.end() && (*elements.begin()).isMap())
            return *elements.begin();
    }
    const json::WireValue resContent = json::at(body, "resContent");
    return resContent.isMap() ? resContent : body;
}

// Key order is priority: with "signedUrl" empty and "url" set, the text of "url" is returned.
QString firstText(const json::WireValue &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString text = json::trimmedText(json::at(object, key));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

QCoro::Task<UploadStep<OssSignedUrlItem>> OssSignedUrlService::fetchForOssUrl(QString ossUrl, std::optional<QString> style)
{
    using Step = UploadStep<OssSignedUrlItem>;
    const QString url = ossUrl.trimmed();
    if (url.isEmpty())
        co_return Step::fail(UploadFailure::of(QStringLiteral("presigned_access_empty_oss_url")));
    QJsonObject body{{QStringLiteral("ossUrl"), url}};
    // A style of spaces alone counts as no style and is left out of the request.
    const QString trimmedStyle = style.value_or(QString()).trimmed();
    if (!trimmedStyle.isEmpty())
        body.insert(QStringLiteral("style"), trimmedStyle);

    // The request is made before the wait: temporaries inside a co_await expression are not safe here.
    QCoro::Task<HttpResult> request = HttpJson::post(m_http, kPath, {.data = QJsonValue(body)});
    const HttpResult result = co_await std::move(request);
    if (result.error)
        co_return Step::fail(UploadFailure::of(*result.error));
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    // An empty answer counts as an empty object, which is not OK.
    if (!envelope.isOk())
        co_return Step::fail(UploadFailure::of(envelopeFailureText(envelope.body)));
    const json::WireValue holder = urlHolder(envelope.body);
    const QString signedUrl = firstText(holder, {"signedUrl", "url", "accessUrl"});
    if (signedUrl.isEmpty())
        co_return Step::fail(UploadFailure::of(QStringLiteral("presigned_access_empty_result")));
    // Unlike the signed URL, a missing resize URL is no failure; it becomes an empty optional.
    const QString resize = firstText(holder, {"resizeUrl", "thumbnail", "thumbUrl"});
    co_return Step::success(OssSignedUrlItem{signedUrl, resize.isEmpty() ? std::nullopt : std::optional(resize)});
}

} // namespace vexo
