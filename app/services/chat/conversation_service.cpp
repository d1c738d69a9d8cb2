/*
 * Makes the chat's server calls: conversation list, message history, single messages, read marks,
 * deletion, sharing and feedback. A call usually checks its session and ids, builds a JSON body,
 * sends it through post or postOk and reads the answer's envelope into a typed result. A failed
 * request or a refusing envelope comes back as a value (none, false or a failure result). The
 * session is asked for anew at each check, and pages are not kept between calls.
 */
#include "services/chat/conversation_service.h"

#include "common/json_read.h"
#include "network/http_json.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QUrl>

#include <algorithm>

namespace vexo {

namespace {

// Shown when the server gives no message of its own, or reports success without a usable link.
const QString kShareFailed = QStringLiteral("分享链接创建失败，请稍后重试");

MessageShareCreateResult shareFailure(const QString &message)
{
    MessageShareCreateResult result;
    result.errorMessage = message;
    return result;
}

// Separates a missing value from a wrong one: missing gives none, so the caller can fill in a
// default, while a value that is not an integer throws and so fails the page being read.
std::optional<qint64> strictWhole(const json::WireValue &value)
{
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isInteger())
        throw ChatRecordTypeError(QStringLiteral("not a whole number"));
    return value.toInteger();
}

std::optional<QString> trimmedOrNone(const json::WireValue &value)
{
    return json::trimmedTextOrNone(value);
}

} // namespace

ConversationService::ConversationService(HttpManager &http, SessionSource session)
    : m_http(http), m_session(std::move(session))
{
}

// Asks the source each time, so a sign-out between two calls is noticed. A service built without a
// source counts as signed out.
bool ConversationService::hasSession() const
{
    const std::optional<UserSession> session = m_session ? m_session() : std::nullopt;
    return session && session->isValid();
}

// Ignores case and surrounding spaces, so " conversation_not_found " matches as well.
bool ConversationService::isConversationNotFound(const QString &resCode)
{
    return resCode.trimmed().toUpper() == QLatin1String("CONVERSATION_NOT_FOUND");
}

// Path and body are taken by value because the coroutine may suspend, and references to the
// caller's temporaries could dangle by then.
QCoro::Task<HttpResult> ConversationService::post(QString path, QJsonObject body)
{
    HttpJson::PostArgs args;
    args.data = QJsonValue(std::move(body));
    QCoro::Task<HttpResult> request = HttpJson::post(m_http, std::move(path), std::move(args));
    co_return co_await request;
}

// For calls where acceptance is all that matters: true needs both an error-free transfer and an
// envelope that says ok, and the content is dropped.
QCoro::Task<bool> ConversationService::postOk(QString path, QJsonObject body)
{
    QCoro::Task<HttpResult> request = post(std::move(path), std::move(body));
    const HttpResult answer = co_await request;
    co_return !answer.error && HttpJson::wireEnvelope(answer).isOk();
}

// None means the page could not be had; an empty page means the server listed no conversations.
// Callers need the two apart to avoid showing a failure as an empty list.
QCoro::Task<std::optional<ConversationPage>> ConversationService::fetchConversations(int pageId, QString userId)
{
    if (!hasSession())
        co_return std::nullopt;
    const QJsonObject body{{QStringLiteral("userId"), userId},
                           {QStringLiteral("pageId"), pageId},
                           {QStringLiteral("pageSize"), kPageSize},
                           {QStringLiteral("sortField"), QStringLiteral("updatedAt")},
                           {QStringLiteral("sortOrder"), QStringLiteral("desc")}};
    QCoro::Task<HttpResult> request = post(kManagementBase + QStringLiteral("list"), body);
    const HttpResult answer = co_await request;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    if (answer.error || !envelope.isOk())
        co_return std::nullopt;
    try {
        const json::WireValue content = envelope.content().value_or(json::WireValue());
        ConversationPage page;
        page.pageId = pageId;
        const json::WireValue entries = content.value(QLatin1String("pageContent"));
        // A missing list passes as an empty one, but any other kind of value fails the page.
        if (!json::isAbsent(entries) && !entries.isArray())
            co_return std::nullopt;
        for (const json::WireValue entry : json::arrayOrEmpty(entries)) {
            // One entry that is not a map discards the whole page, including the conversations
            // already read.
            if (!entry.isMap())
                co_return std::nullopt;
            page.conversations.append(Conversation::fromJson(entry));
        }
        // The server's figures win over the request's. If page 3 was asked for and the answer
        // names no page or total, the result says page 3 and a total of 0.
        page.pageId = strictWhole(content.value(QLatin1String("pageId"))).value_or(pageId);
        page.pageSize = strictWhole(content.value(QLatin1String("pageSize"))).value_or(kPageSize);
        page.totalCount = strictWhole(content.value(QLatin1String("totalCount"))).value_or(0);
        co_return page;
    } catch (const std::exception &error) {
        qWarning().noquote() << "[Chat] conversation list unreadable:" << error.what();
        co_return std::nullopt;
    }
}

// Has three outcomes: the conversation is gone (flag set, no page), a page was read, or the
// request failed (a default result). Without a session it answers with an empty page, not with the
// failure result.
QCoro::Task<ConversationMessagesFetchResult> ConversationService::fetchMessages(std::optional<QString> cursor,
                                                                               QString conversationId, QString userId)
{
    if (!hasSession())
        co_return ConversationMessagesFetchResult{false, MessagePage{}};
    QJsonObject body{{QStringLiteral("userId"), userId},
                     {QStringLiteral("conversationId"), conversationId},
                     {QStringLiteral("pageSize"), kPageSize}};
    // A blank cursor is left out, which makes the request the same as the one for the first page.
    if (const QString before = cursor.value_or(QString()).trimmed(); !before.isEmpty())
        body.insert(QStringLiteral("beforeCursor"), before);
    QCoro::Task<HttpResult> request = post(kManagementBase + QStringLiteral("messages/list"), body);
    const HttpResult answer = co_await request;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    // Tested before the general failure, which would otherwise swallow this code and hide that the
    // conversation no longer exists.
    if (isConversationNotFound(envelope.resCode()))
        co_return ConversationMessagesFetchResult{true, std::nullopt};
    if (answer.error || !envelope.isOk())
        co_return ConversationMessagesFetchResult{};
    // A wrong type in the page ends in the catch below, even in pageSize, whose value is checked
    // but not kept. No partly read page gets out.
    try {
        const json::WireValue content = envelope.content().value_or(json::WireValue());
        MessagePage page;
        const json::WireValue entries = content.value(QLatin1String("pageContent"));
        if (!json::isAbsent(entries) && !entries.isArray())
            throw ChatRecordTypeError(QStringLiteral("pageContent is not a list"));
        // Taken once, so the records of a page are read against the same moment.
        const QDateTime now = QDateTime::currentDateTime();
        for (const json::WireValue entry : json::arrayOrEmpty(entries)) {
            if (!entry.isMap())
                throw ChatRecordTypeError(QStringLiteral("pageContent element is not a map"));
            page.messages.append(ChatMessage::fromHistoryJson(entry, now));
        }
        // Turns the server's order round: entries sent as c, b, a are held as a, b, c.
        std::reverse(page.messages.begin(), page.messages.end());
        page.nextCursor = trimmedOrNone(content.value(QLatin1String("nextCursor")));
        page.model = trimmedOrNone(content.value(QLatin1String("model")));
        (void)strictWhole(content.value(QLatin1String("pageSize")));
        co_return ConversationMessagesFetchResult{false, std::move(page)};
    } catch (const std::exception &error) {
        qWarning().noquote() << "[Chat] message page unreadable:" << error.what();
        co_return ConversationMessagesFetchResult{};
    }
}

// Sends the same request as fetchMessages does without a cursor, but keeps the entries unread for
// later. It is also more lenient: what would fail a page there is skipped or replaced by a default
// here.
QCoro::Task<CacheFetchResultSnapshot> ConversationService::fetchFirstPageSnapshot(QString conversationId,
                                                                                 QString userId)
{
    const QJsonObject body{{QStringLiteral("userId"), userId},
                           {QStringLiteral("conversationId"), conversationId},
                           {QStringLiteral("pageSize"), kPageSize}};
    QCoro::Task<HttpResult> request = post(kManagementBase + QStringLiteral("messages/list"), body);
    const HttpResult answer = co_await request;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    // The flag lets the caller tell a conversation that is gone from a request that merely failed,
    // which the next check reports with the flag off.
    if (isConversationNotFound(envelope.resCode()))
        co_return CacheFetchResultSnapshot{std::nullopt, true, QStringLiteral("conversation not found")};
    if (answer.error || !envelope.isOk())
        co_return CacheFetchResultSnapshot{std::nullopt, false, QStringLiteral("messages list failed")};
    // The entries are kept as sent, in the answer's tree; they are read when a page is shown.
    const json::WireValue content = envelope.content().value_or(json::WireValue());
    const json::WireDocument page(envelope.tree, content);
    ChatMessagesFirstPageSnapshot snapshot;
    // Entries that are not maps are skipped. The order stays as sent, so whoever reads the
    // snapshot gets the reverse of what fetchMessages returns.
    for (const json::WireValue entry : content.value(QLatin1String("pageContent")).elements()) {
        if (entry.isMap())
            snapshot.rawPageContent.append(page.with(entry));
    }
    snapshot.nextCursor = json::trimmedTextOrNone(content.value(QLatin1String("nextCursor")));
    snapshot.model = json::trimmedTextOrNone(content.value(QLatin1String("model")));
    const json::WireValue pageSize = content.value(QLatin1String("pageSize"));
    // A missing or non-integer size becomes the size that was asked for.
    snapshot.pageSize = pageSize.isInteger() ? pageSize.toInteger() : kPageSize;
    co_return CacheFetchResultSnapshot{std::move(snapshot), false, {}};
}

// A blank id or a missing session gives none without sending a request.
QCoro::Task<std::optional<ChatMessage>> ConversationService::fetchMessageInfo(QString messageId)
{
    const QString id = messageId.trimmed();
    if (!hasSession() || id.isEmpty())
        co_return std::nullopt;
    // Encoding keeps the id within one path segment: "a/b" is sent as "a%2Fb".
    const QString path = kManagementBase + QStringLiteral("message/")
        + QString::fromUtf8(QUrl::toPercentEncoding(id)) + QStringLiteral("/info");
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, path);
    const HttpResult answer = co_await request;
    // Success is judged by the HTTP status and, below, by content that is a map; the envelope's
    // own result code is not consulted.
    if (answer.error || !answer.response || answer.response->statusCode != 200)
        co_return std::nullopt;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    const std::optional<json::WireValue> content = envelope.content();
    if (!content || !content->isMap())
        co_return std::nullopt;
    try {
        // A record that cannot be read gives the same none as a failed request, with nothing
        // logged.
        co_return ChatMessage::fromHistoryJson(*content, QDateTime::currentDateTime());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// False covers a blank id and a missing session as well as a refusal, so it does not tell whether
// a request was sent.
QCoro::Task<bool> ConversationService::markMessageReadStatus(QString messageId)
{
    const QString id = messageId.trimmed();
    if (!hasSession() || id.isEmpty())
        co_return false;
    const QJsonObject body{{QStringLiteral("messageId"), id}};
    QCoro::Task<bool> request = postOk(kManagementBase + QStringLiteral("message/read-status"), body);
    co_return co_await request;
}

QCoro::Task<bool> ConversationService::deleteConversationMessages(QString conversationId, QString messageId,
                                                                  QStringList messageIds)
{
    if (!hasSession())
        co_return false;
    // Both ways of naming messages are merged, the single id first. Duplicates stay: "a" together
    // with a list holding "a" is sent as two ids.
    QStringList ids;
    if (!messageId.isEmpty())
        ids.append(messageId);
    ids.append(messageIds);
    if (conversationId.isEmpty() || ids.isEmpty())
        co_return false;
    QJsonObject body{{QStringLiteral("conversationId"), conversationId}};
    // The body's shape depends on the count: one id goes as the text messageId, several as the
    // array messageIds. A list holding just "b" is therefore sent as messageId "b".
    if (ids.size() == 1)
        body.insert(QStringLiteral("messageId"), ids.front());
    else
        body.insert(QStringLiteral("messageIds"), QJsonArray::fromStringList(ids));
    QCoro::Task<bool> request = postOk(kAgentBase + QStringLiteral("message/delete-chat"), body);
    co_return co_await request;
}

QCoro::Task<bool> ConversationService::deleteConversation(QString conversationId)
{
    if (!hasSession())
        co_return false;
    const QJsonObject body{{QStringLiteral("conversationId"), conversationId}};
    QCoro::Task<bool> request = postOk(kAgentBase + QStringLiteral("delete-chat"), body);
    co_return co_await request;
}

// Failures carry a text in errorMessage: one for a lost session, one for an empty selection, and
// otherwise the server's message or the general one.
QCoro::Task<MessageShareCreateResult> ConversationService::createMessageShare(QStringList messageIds)
{
    if (!hasSession())
        co_return shareFailure(QStringLiteral("登录状态已失效"));
    QStringList ids;
    for (const QString &id : std::as_const(messageIds)) {
        // Ids are trimmed and blank ones dropped, so " m1 " and " " leave just "m1". If nothing is
        // left, no request goes out.
        if (const QString trimmed = id.trimmed(); !trimmed.isEmpty())
            ids.append(trimmed);
    }
    if (ids.isEmpty())
        co_return shareFailure(QStringLiteral("请选择要分享的消息"));
    const QJsonObject body{{QStringLiteral("messageIdList"), QJsonArray::fromStringList(ids)}};
    QCoro::Task<HttpResult> request = post(kManagementBase + QStringLiteral("message/share"), body);
    const HttpResult answer = co_await request;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    // Success needs an error-free transfer, status 200 and an ok envelope together; anything else
    // goes on to the message at the end.
    if (!answer.error && answer.response && answer.response->statusCode == 200 && envelope.isOk()) {
        const std::optional<json::WireValue> content = envelope.content();
        if (!content || !content->isMap())
            co_return shareFailure(kShareFailed);
        const QString url = json::trimmedText(content->value(QLatin1String("shareUrl")));
        // A share without a link is of no use, so it fails even though the server reported
        // success. An empty shareId or a missing expiry is let through.
        if (url.isEmpty())
            co_return shareFailure(kShareFailed);
        MessageShareCreateResult result;
        result.shareId = json::trimmedText(content->value(QLatin1String("shareId")));
        result.shareUrl = url;
        result.expiresAt = json::textFormOrNone(content->value(QLatin1String("expiresAt")));
        co_return result;
    }
    // A refusal shows the server's own words when there are any, passed on untrimmed; a blank
    // message gives way to the general text.
    const QString message = json::textOrEmpty(envelope.body.value(QLatin1String("resMessage")));
    co_return shareFailure(message.trimmed().isEmpty() ? kShareFailed : message);
}

// An empty argument stops the call before any request. The type is sent as given, so the server
// decides which values it takes.
QCoro::Task<bool> ConversationService::submitMessageFeedback(QString contentId, QString conversationId,
                                                             QString messageId, QString type)
{
    if (!hasSession() || contentId.isEmpty() || conversationId.isEmpty() || messageId.isEmpty() || type.isEmpty())
        co_return false;
    const QJsonObject body{{QStringLiteral("conversationId"), conversationId},
                           {QStringLiteral("messageId"), messageId},
                           {QStringLiteral("contentId"), contentId},
                           {QStringLiteral("type"), type}};
    QCoro::Task<bool> request = postOk(kManagementBase + QStringLiteral("message/feedback"), body);
    co_return co_await request;
}

} // namespace vexo
