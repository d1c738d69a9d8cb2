#pragma once

#include "common/wire_tree.h"
#include "network/http_manager.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>
#include <QJsonValue>

namespace vexo {

struct HttpJsonGetArgs
{
    HttpQuery query;
    bool jsonContentType = false;
    bool requireEnvironmentRegion = false;
};
struct HttpJsonPostArgs
{
    std::optional<QJsonValue> data;
    HttpQuery query;
    bool requireEnvironmentRegion = false;
};

// An answer's envelope in the tree its body was read into once (common/wire_tree.h): code and
// content come from the same tree, so integer and real stay apart in both.
struct HttpWireEnvelope
{
    std::shared_ptr<const json::WireTree> tree; // keeps body valid
    json::WireValue body; // undefined when there is no JSON body; lookups in a non-object give undefined

    // "resCode" in text form, trimmed and upper-cased; empty when absent or null.
    [[nodiscard]] QString resCode() const;
    // "OK" or "200" after trimming and upper-casing.
    [[nodiscard]] bool isOk() const;
    // "resContent" when the envelope is OK (undefined when it has none), else none.
    [[nodiscard]] std::optional<json::WireValue> content() const;
};

// The gateway's envelope ("resCode", "resMessage", "resContent") and the JSON requests every service
// uses. Stateless; the request functions pass the client's errors on to their callers.
struct HttpJson
{
    using GetArgs = HttpJsonGetArgs;
    using PostArgs = HttpJsonPostArgs;

    // "resCode" as text, trimmed and upper-cased; empty when absent or null.
    [[nodiscard]] static QString resCode(const QJsonObject &envelope);
    // "OK" or "200" after trimming and upper-casing.
    [[nodiscard]] static bool isOk(const QJsonObject &envelope);
    // "resContent" when the envelope is OK, else none.
    [[nodiscard]] static std::optional<QJsonValue> content(const QJsonObject &envelope);
    // The envelope of the body's JSON tree; an answer built by hand is read from its raw bytes, or
    // else from its decoded body.
    [[nodiscard]] static HttpWireEnvelope wireEnvelope(const std::optional<HttpResponse> &response);
    [[nodiscard]] static HttpWireEnvelope wireEnvelope(const HttpResult &result) { return wireEnvelope(result.response); }
    // "resContent" of wireEnvelope when it is OK, as a QCborValue for code on Qt's types: integer and
    // real stay apart and keys keep their order; none otherwise.
    [[nodiscard]] static std::optional<QCborValue> wireContent(const HttpResult &result);
    // The response body when it is an object; an empty object otherwise (also without a body).
    [[nodiscard]] static QJsonObject asMap(const std::optional<HttpResponse> &response);
    [[nodiscard]] static QJsonObject asMap(const HttpResult &result) { return asMap(result.response); }
    [[nodiscard]] static HttpOptions jsonOptions();

    static QCoro::Task<HttpResult> get(HttpManager &http, QString path, GetArgs args = {});
    static QCoro::Task<HttpResult> post(HttpManager &http, QString path, PostArgs args = {});
    static QCoro::Task<HttpResult> put(HttpManager &http, QString path, QJsonObject data);

    // True only for the client's HTTP error carrying a response with status 503.
    [[nodiscard]] static bool isHttpServiceUnavailable(const std::optional<HttpError> &error);
};

// A JSON value in text form, the way the envelope's codes are compared ("200" for the number 200).
[[nodiscard]] QString jsonValueText(const QJsonValue &value);

// "OK" or "200" after trimming and upper-casing; false when absent.
[[nodiscard]] bool isApiSuccess(const std::optional<QString> &code);

} // namespace vexo
