/*
 * Reads the service's answer envelope, where resCode tells success and resContent holds the
 * payload, and starts JSON calls through HttpManager. An envelope can be read from a QJsonObject
 * or from a wire tree; both ways judge the code with isApiSuccess, so they agree on what success
 * is. The wire way keeps the tree and its root together, since the values read from it point into
 * the tree.
 */
#include "network/http_json.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vexo {

QString jsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Integers exactly (ids beyond 2^53 included), reals in their shortest form.
    case QJsonValue::Double: return json::textForm(value);
    // QJsonDocument holds only an object or an array, which is why the scalar types are turned
    // into text by hand above.
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A missing key reads as Undefined and so gives empty text, which isApiSuccess rejects.
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    }
    return {};
}

bool isApiSuccess(const std::optional<QString> &code)
{
    if (!code)
        return false;
    // " ok " becomes "OK" and passes; an empty code or "500" does not.
    const QString normalised = code->trimmed().toUpper();
    return normalised == QLatin1String("OK") || normalised == QLatin1String("200");
}

QString HttpJson::resCode(const QJsonObject &envelope)
{
    // Going through jsonValueText lets a numeric 200 count like the string "200".
    return jsonValueText(envelope.value(QStringLiteral("resCode"))).trimmed().toUpper();
}

bool HttpJson::isOk(const QJsonObject &envelope)
{
    return isApiSuccess(resCode(envelope));
}

std::optional<QJsonValue> HttpJson::content(const QJsonObject &envelope)
{
    if (!isOk(envelope))
        return std::nullopt;
    // No value means the envelope reports no success. A successful one without resContent still
    // returns a value, of type Undefined, so callers must check for that too.
    return envelope.value(QStringLiteral("resContent"));
}

QString HttpWireEnvelope::resCode() const
{
    return json::textOrEmpty(body.value(QLatin1String("resCode"))).trimmed().toUpper();
}

bool HttpWireEnvelope::isOk() const
{
    return isApiSuccess(resCode());
}

std::optional<json::WireValue> HttpWireEnvelope::content() const
{
    if (!isOk())
        return std::nullopt;
    // The value points into the envelope's tree and must not be used once the last holder of that
    // tree is gone.
    return body.value(QLatin1String("resContent"));
}

// Takes the first source there is: the tree already parsed, then the raw body, then the decoded
// data written out as JSON again. With no answer, no text or text that does not parse, the
// envelope comes back empty.
HttpWireEnvelope HttpJson::wireEnvelope(const std::optional<HttpResponse> &answer)
{
    if (!answer)
        return {};
    const HttpResponse &response = *answer;
    std::shared_ptr<const json::WireTree> tree = response.json;
    if (!tree) {
        QByteArray text = response.rawBody;
        // Only an object or an array makes a tree, as when a body is read off the wire.
        if (text.isEmpty() && response.data && response.data->isObject())
            text = QJsonDocument(response.data->toObject()).toJson(QJsonDocument::Compact);
        else if (text.isEmpty() && response.data && response.data->isArray())
            text = QJsonDocument(response.data->toArray()).toJson(QJsonDocument::Compact);
        if (text.isEmpty())
            return {};
        std::optional<json::WireTree> parsed = json::WireTree::parse(text);
        if (!parsed)
            return {};
        // The tree moves to its final place before root() is called, so the root refers to the
        // shared tree and not to the local one.
        tree = std::make_shared<const json::WireTree>(std::move(*parsed));
    }
    // Must come before the return: the braces there are evaluated left to right, so tree would
    // already be moved from when root() was called.
    const json::WireValue body = tree->root();
    return {std::move(tree), body};
}

std::optional<QCborValue> HttpJson::wireContent(const HttpResult &result)
{
    // The envelope owns the tree its values point into: keep it alive while the content is read.
    const HttpWireEnvelope envelope = wireEnvelope(result);
    const std::optional<json::WireValue> content = envelope.content();
    if (!content)
        return std::nullopt;
    return content->toCbor();
}

QJsonObject HttpJson::asMap(const std::optional<HttpResponse> &response)
{
    const std::optional<QJsonValue> body = response ? response->decoded() : std::nullopt;
    // No answer, no body, an array and a plain value all give an empty object, which isOk then
    // reads as no success.
    if (!body || !body->isObject())
        return {};
    return body->toObject();
}

HttpOptions HttpJson::jsonOptions()
{
    HttpOptions options;
    options.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    return options;
}

QCoro::Task<HttpResult> HttpJson::get(HttpManager &http, QString path, GetArgs args)
{
    // Not a coroutine itself: it returns the manager's task directly. The JSON content type goes
    // along only when asked for, while post() always sends it.
    return http.get(std::move(path),
                    HttpManager::GetArgs{std::move(args.query),
                                         args.jsonContentType ? std::optional<HttpOptions>(jsonOptions()) : std::nullopt,
                                         {}, false, args.requireEnvironmentRegion});
}

QCoro::Task<HttpResult> HttpJson::post(HttpManager &http, QString path, PostArgs args)
{
    return http.post(std::move(path), HttpManager::PostArgs{std::move(args.data), std::move(args.query), jsonOptions(),
                                                            {}, args.requireEnvironmentRegion});
}

QCoro::Task<HttpResult> HttpJson::put(HttpManager &http, QString path, QJsonObject data)
{
    return http.put(std::move(path), QJsonValue(std::move(data)));
}

bool HttpJson::isHttpServiceUnavailable(const std::optional<HttpError> &error)
{
    // Needs an actual answer with status 503; a time-out or lost connection without an answer
    // gives false.
    return error && error->response && error->response->statusCode == 503;
}

} // namespace vexo
