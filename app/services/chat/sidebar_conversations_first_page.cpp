/*
 * Supplies the sidebar's first page of conversations to the cached notifier base class. The
 * snapshot is the value that travels: encodePayload and decodePayload turn it into CBOR and back,
 * fetchRemote obtains a new one, and dataEquals tells whether that one differs from what is shown.
 * The fetch has two sources, an injected loader that takes precedence and otherwise the
 * conversation service for the current user. The fetch coroutine copies what it needs into locals
 * before it waits.
 */
#include "services/chat/sidebar_conversations_first_page.h"

#include "common/json_lenient_whole.h"
#include "common/json_read.h"
#include "services/chat/conversation_service.h"

#include <QCborArray>

namespace vexo {

ConversationFirstPageSnapshot ConversationFirstPageSnapshot::fromPage(const ConversationPage &page)
{
    return {page.conversations, page.pageId, page.pageSize, page.totalCount};
}

// No path gives nullopt: an empty map decodes to an empty page 1, not to a failed decode.
std::optional<ConversationFirstPageSnapshot> ConversationFirstPageSnapshot::fromJson(const QCborMap &json)
{
    ConversationFirstPageSnapshot snapshot;
    // An entry that is not a map is skipped, so it costs one conversation and not the page.
    // totalCount is read on its own and can then exceed the length of the list.
    for (const QCborValue &entry : json::arrayOrEmpty(json.value(QLatin1String("conversations")))) {
        if (entry.isMap())
            snapshot.conversations.append(Conversation::fromJson(entry.toMap()));
    }
    // The values 1, 20 and 0 passed here repeat the struct's member defaults; change them
    // together.
    snapshot.pageId = json::lenientWholeNumber(json.value(QLatin1String("pageId")), 1);
    snapshot.pageSize = json::lenientWholeNumber(json.value(QLatin1String("pageSize")), 20);
    snapshot.totalCount = json::lenientWholeNumber(json.value(QLatin1String("totalCount")), 0);
    return snapshot;
}

QCborMap ConversationFirstPageSnapshot::toJson() const
{
    QCborArray list;
    for (const Conversation &conversation : conversations)
        list.append(conversation.toJson());
    // These keys must stay the ones fromJson reads, or stored pages lose the renamed field.
    return {{QStringLiteral("conversations"), list},
            {QStringLiteral("pageId"), pageId},
            {QStringLiteral("pageSize"), pageSize},
            {QStringLiteral("totalCount"), totalCount}};
}

bool conversationListFingerprintEquals(const QList<Conversation> &a, const QList<Conversation> &b)
{
    // The size test keeps b[i] in range below. Order counts too: ids 1, 2 against 2, 1 already
    // differ at i = 0.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // A change confined to another field of a conversation leaves the lists equal, so a newly
        // displayed field has to be added here.
        if (a[i].conversationId != b[i].conversationId || a[i].title != b[i].title || a[i].isRead != b[i].isRead
            || a[i].createdAt != b[i].createdAt || a[i].updatedAtMs != b[i].updatedAtMs
            || a[i].researchStatus != b[i].researchStatus)
            return false;
    }
    return true;
}

// m_userId is kept as a function, not as its result, so each fetch asks for the user of that
// moment.
SidebarConversationsFirstPageNotifier::SidebarConversationsFirstPageNotifier(std::shared_ptr<ConversationService> service,
                                                                             CachedDataContext context, Loader loader,
                                                                             QObject *parent)
    : CachedAsyncNotifier<ConversationFirstPageSnapshot>(context, parent)
    , m_service(std::move(service))
    , m_userId(context.userId)
    , m_loader(std::move(loader))
{
}

std::optional<ConversationFirstPageSnapshot> SidebarConversationsFirstPageNotifier::decodePayload(const QCborMap &payload) const
{
    return ConversationFirstPageSnapshot::fromJson(payload);
}

QCborMap SidebarConversationsFirstPageNotifier::encodePayload(const ConversationFirstPageSnapshot &value) const
{
    return value.toJson();
}

bool SidebarConversationsFirstPageNotifier::dataEquals(const std::optional<ConversationFirstPageSnapshot> &shown,
                                                       const ConversationFirstPageSnapshot &fresh) const
{
    // With nothing shown yet the answer is false, even when the fresh page is empty.
    return shown && shown->pageId == fresh.pageId && shown->pageSize == fresh.pageSize
        && shown->totalCount == fresh.totalCount
        && conversationListFingerprintEquals(shown->conversations, fresh.conversations);
}

QCoro::Task<CacheFetchResult<ConversationFirstPageSnapshot>> SidebarConversationsFirstPageNotifier::fetchRemote()
{
    using Result = CacheFetchResult<ConversationFirstPageSnapshot>;
    if (m_loader) {
        // The local copy lives in the coroutine's frame, so the callable outlasts the wait even if
        // the notifier is destroyed meanwhile.
        const Loader loader = m_loader;
        const std::optional<ConversationFirstPageSnapshot> loaded = co_await loader();
        if (!loaded)
            co_return Result::failure({QStringLiteral("conversation first page unavailable"), false});
        co_return Result::success(*loaded);
    }
    // An unset function, an id of spaces alone and a null service all end as signed out, before a
    // request is made.
    const QString userId = m_userId ? m_userId().trimmed() : QString();
    if (userId.isEmpty() || !m_service)
        co_return Result::failure({QStringLiteral("signed out"), false});
    // Sharing ownership keeps the service alive until the answer arrives; no member is touched
    // after the wait.
    const std::shared_ptr<ConversationService> service = m_service;
    const std::optional<ConversationPage> page = co_await service->fetchConversations(1, userId);
    if (!page)
        co_return Result::failure({QStringLiteral("conversation list unavailable"), false});
    co_return Result::success(ConversationFirstPageSnapshot::fromPage(*page));
}

} // namespace vexo
