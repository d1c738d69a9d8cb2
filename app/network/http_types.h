#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vexo {

namespace json {
class WireTree;
}

// Header names and values in the order they are sent.
using HttpHeaders = QList<QPair<QString, QString>>;
// Query parameters in the order they are sent (values are percent-encoded on the wire).
using HttpQuery = QList<QPair<QString, QString>>;

// Case-insensitive lookup in an ordered header list; none when absent.
[[nodiscard]] std::optional<QString> headerValue(const HttpHeaders &headers, const QString &name);

enum class HttpMethod { get, post, put, del };
[[nodiscard]] QByteArray httpMethodName(HttpMethod method);

// Per-request flags carried in the options' extra map.
inline const QString kSkipCommonHeaders = QStringLiteral("skipCommonHeaders");
inline const QString kRequireEnvironmentRegion = QStringLiteral("requireEnvironmentRegion");

enum class HttpResponseType { json, bytes, stream };

// A multipart/form-data body: text fields and files, sent in this order.
struct HttpFormPart
{
    QString name;
    QByteArray data;
    // Set for a file part; a text field has neither.
    QString fileName;
    QString contentType;
};
using HttpMultipartForm = QList<HttpFormPart>;

struct HttpOptions
{
    HttpHeaders headers;
    QVariantMap extra;
    HttpResponseType responseType = HttpResponseType::json;
    // Overrides the client's receive time-out for this request.
    std::optional<int> receiveTimeoutMs;
    // Overrides the client's send time-out for this request.
    std::optional<int> sendTimeoutMs;
    // The answer is cut off and the request fails (badResponse) as soon as its body passes this size.
    std::optional<qint64> maxBodyBytes;

    [[nodiscard]] bool flag(const QString &key) const { return !extra.isEmpty() && extra.value(key).toBool(); }
};

struct HttpResponse
{
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray rawBody;
    // A body the server declared JSON, read once by the kind-keeping reader when it holds an object or
    // an array; null otherwise.
    std::shared_ptr<const vexo::json::WireTree> json;
    // Any other body as text (absent when empty), or a body given as a value without bytes.
    std::optional<QJsonValue> data;

    // The body in Qt's JSON types: the JSON tree bridged (whole reals become integers there), else data.
    // Built on each call; readers that care for speed or number kinds walk json instead.
    [[nodiscard]] std::optional<QJsonValue> decoded() const;
    [[nodiscard]] bool hasBody() const { return json || data; }
};

// The client's own failure kinds.
enum class HttpErrorKind {
    cancelled,
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    connectionError,
    unknown,
};
[[nodiscard]] QString httpErrorKindName(HttpErrorKind kind);

struct HttpError
{
    HttpErrorKind kind = HttpErrorKind::unknown;
    QString message;
    // Low-level cause for logs (never holds the URL's query).
    QString cause;
    std::optional<HttpResponse> response;

    // The message, or the kind's name when there is none.
    [[nodiscard]] QString describe() const { return message.isEmpty() ? httpErrorKindName(kind) : message; }
};

// What every request answers: a response, or an error (which may carry the response).
struct HttpResult
{
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;

    [[nodiscard]] bool ok() const { return response.has_value() && !error; }
    static HttpResult success(HttpResponse r) { return HttpResult{std::move(r), std::nullopt}; }
    static HttpResult failure(HttpError e) { return HttpResult{std::nullopt, std::move(e)}; }
};

// Cancels requests it is attached to. Shared by the caller and the requests; UI thread only.
class CancelToken : public QObject
{
    Q_OBJECT

public:
    [[nodiscard]] static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    void cancel(const QString &reason = {});
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    [[nodiscard]] QString reason() const { return m_reason; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
    QString m_reason;
};
using CancelTokenPtr = std::shared_ptr<CancelToken>;

} // namespace vexo
