/*
 * Sends the message-center requests as JSON posts and turns each answer into a result struct whose
 * ok() the caller tests. The list and the three actions share post; the static readers then sort
 * the answer into transport failure, rejected envelope or success. Pages from the network and from
 * the cache go through the same readPage, and toJson writes the shape it reads.
 */
#include "services/message_center/message_center_service.h"

#include "common/json_element_count.h"
#include "common/json_read.h"
#include "network/http_json.h"

#include <QDebug>
#include <QJsonArray>

namespace vexo {

namespace {

// Accepts 1 up to the largest int: 50 stays 50, while 0, -3 or 3000000000 gives the fallback
// instead of a wrapped number.
template<typename Value>
int positiveInt(const Value &value, int fallback)
{
    const qint64 n = json::truncatedInteger(value);
    return n > 0 && n <= std::numeric_limits<int>::max() ? int(n) : fallback;
}

MessageCenterError envelopeError(const QString &code, const QString &message)
{
    return {code.isEmpty() ? QStringLiteral("UNKNOWN") : code, message};
}

MessageCenterError errorOf(const HttpResult &answer)
{
    // Transport failure is checked first, so the body is parsed only when the request itself went
    // through.
    if (answer.error)
        return {QStringLiteral("NETWORK"), answer.error->describe()};
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    return envelopeError(envelope.resCode(), json::textOrEmpty(json::at(envelope.body, "resMessage")));
}

// A template so that a cached QCborMap and a network WireValue get the same checks. Entries that
// are not maps are skipped one by one, so a single bad entry does not cost the whole page.
template<typename Object>
MessageCenterListPage readPage(const Object &json)
{
    MessageCenterListPage page;
    const auto content = json.value(QLatin1String("pageContent"));
    page.items.reserve(json::elementCount(content));
    for (const auto &entry : json::arrayOrEmpty(content)) {
        if (!entry.isMap())
            continue;
        MessageCenterItem item = MessageCenterItem::fromJson(json::objectOrEmpty(entry));
        // The id is the key for marking as read and for merging pages, so an item with a blank one
        // could not be handled later.
        if (!item.messageId.trimmed().isEmpty())
            page.items.append(std::move(item));
    }
    page.pageId = positiveInt(json.value(QLatin1String("pageId")), 1);
    page.pageSize = positiveInt(json.value(QLatin1String("pageSize")), MessageCenterService::kPageSize);
    // Unlike the page id and size, 0 is a valid value here, so positiveInt does not fit; a total
    // of -1 becomes 0.
    page.totalCount = std::max<int>(int(json::truncatedInteger(json.value(QLatin1String("totalCount")))), 0);
    return page;
}

} // namespace

MessageCenterListPage MessageCenterListPage::fromJson(const QCborMap &json)
{
    return readPage(json);
}

MessageCenterListPage MessageCenterListPage::fromJson(const json::WireValue &json)
{
    return readPage(json);
}

// The four keys must match those in readPage, or a cached page would not read back as it was
// written.
QCborMap MessageCenterListPage::toJson() const
{
    QCborArray content;
    for (const MessageCenterItem &item : items)
        content.append(item.toJson());
    return QCborMap{{QStringLiteral("pageContent"), content},
                    {QStringLiteral("pageId"), pageId},
                    {QStringLiteral("pageSize"), pageSize},
                    {QStringLiteral("totalCount"), totalCount}};
}

QString MessageCenterError::describe() const
{
    return message.isEmpty() ? resCode : resCode + QStringLiteral(": ") + message;
}

// Sets either page or error on each path. Callers rely on this: they dereference page when ok() is
// true and error when it is not.
MessageCenterListResult MessageCenterService::readListAnswer(const HttpResult &answer)
{
    MessageCenterListResult result;
    if (answer.error) {
        result.error = errorOf(answer);
        return result;
    }
    // The page is the largest answer here: its envelope and content are read once, from one tree.
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    if (!envelope.isOk()) {
        result.error = envelopeError(envelope.resCode(), json::textOrEmpty(envelope.body.value(QLatin1String("resMessage"))));
        return result;
    }
    const std::optional<json::WireValue> content = envelope.content();
    // A success without a map is reported as an error, not as an empty page, so it cannot pass for
    // a list with no messages.
    if (!content || !content->isMap()) {
        result.error = MessageCenterError{QStringLiteral("EMPTY"), QStringLiteral("no message list")};
        return result;
    }
    result.page = MessageCenterListPage::fromJson(*content);
    return result;
}

// Only the envelope's status matters for an action; any content in the answer is ignored.
MessageCenterActionResult MessageCenterService::readActionAnswer(const HttpResult &answer)
{
    if (answer.error || !HttpJson::wireEnvelope(answer).isOk())
        return {errorOf(answer)};
    return {};
}

// The name is appended to kBasePath, which ends in a slash, so it is passed without one. Both
// parameters are taken by value and thus last across the wait.
QCoro::Task<HttpResult> MessageCenterService::post(QString name, QJsonObject body)
{
    QCoro::Task<HttpResult> request = HttpJson::post(m_http, kBasePath + name, {.data = QJsonValue(body)});
    HttpResult answer = co_await request;
    co_return answer;
}

QCoro::Task<MessageCenterListResult> MessageCenterService::list(QString userId, int pageId, int pageSize)
{
    QCoro::Task<HttpResult> request = post(QStringLiteral("list"), {{QStringLiteral("userId"), userId},
                                                                    {QStringLiteral("pageId"), pageId},
                                                                    {QStringLiteral("pageSize"), pageSize}});
    const HttpResult answer = co_await request;
    MessageCenterListResult result = readListAnswer(answer);
    if (!result.ok())
        qWarning().noquote() << "[MessageCenter] list page" << pageId << "failed:" << result.error->describe();
    co_return result;
}

QCoro::Task<MessageCenterActionResult> MessageCenterService::action(QString name, QJsonObject body)
{
    // The name is copied here, not moved, because the log line after the wait still needs it.
    QCoro::Task<HttpResult> request = post(name, std::move(body));
    const HttpResult answer = co_await request;
    MessageCenterActionResult result = readActionAnswer(answer);
    if (!result.ok())
        qWarning().noquote() << "[MessageCenter]" << name << "failed:" << result.error->describe();
    co_return result;
}

// Not a coroutine itself: it hands back the task from action. That task uses this service's HTTP
// client, so the caller must keep the service alive until it ends, as the feed does with its
// shared pointer.
QCoro::Task<MessageCenterActionResult> MessageCenterService::markRead(QString userId, QString messageId)
{
    return action(QStringLiteral("read"),
                  {{QStringLiteral("userId"), userId}, {QStringLiteral("messageId"), messageId}});
}

QCoro::Task<MessageCenterActionResult> MessageCenterService::markAllRead(QString userId)
{
    return action(QStringLiteral("read-all"), {{QStringLiteral("userId"), userId}});
}

QCoro::Task<MessageCenterActionResult> MessageCenterService::clear(QString userId)
{
    return action(QStringLiteral("clear"), {{QStringLiteral("userId"), userId}});
}

} // namespace vexo
