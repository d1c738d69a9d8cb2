#pragma once

#include "models/conversation.h"
#include "providers/cache/cached_async_notifier.h"

#include <functional>
#include <memory>

namespace vexo {

class ConversationService;

// The first page of the sidebar's conversation list as cached.
struct ConversationFirstPageSnapshot
{
    QList<Conversation> conversations;
    qint64 pageId = 1;
    qint64 pageSize = 20;
    qint64 totalCount = 0;

    [[nodiscard]] static ConversationFirstPageSnapshot fromPage(const ConversationPage &page);
    [[nodiscard]] static std::optional<ConversationFirstPageSnapshot> fromJson(const QCborMap &json);
    [[nodiscard]] QCborMap toJson() const;
};

// Same position by position: id, title, read mark, times and research status.
[[nodiscard]] bool conversationListFingerprintEquals(const QList<Conversation> &a, const QList<Conversation> &b);

// The sidebar's first page of conversations: the cached one at once, then the server's.
// UI thread only.
class SidebarConversationsFirstPageNotifier : public CachedAsyncNotifier<ConversationFirstPageSnapshot>
{
    Q_OBJECT

public:
    static inline const QString kCacheKey = QStringLiteral("chat/conversations_p1");
    using Loader = std::function<QCoro::Task<std::optional<ConversationFirstPageSnapshot>>()>;

    SidebarConversationsFirstPageNotifier(std::shared_ptr<ConversationService> service, CachedDataContext context,
                                          Loader loader = {}, QObject *parent = nullptr);

protected:
    [[nodiscard]] QString cacheKey() const override { return kCacheKey; }
    [[nodiscard]] std::optional<ConversationFirstPageSnapshot> decodePayload(const QCborMap &payload) const override;
    [[nodiscard]] QCborMap encodePayload(const ConversationFirstPageSnapshot &value) const override;
    [[nodiscard]] bool dataEquals(const std::optional<ConversationFirstPageSnapshot> &shown,
                                  const ConversationFirstPageSnapshot &fresh) const override;
    QCoro::Task<CacheFetchResult<ConversationFirstPageSnapshot>> fetchRemote() override;

private:
    std::shared_ptr<ConversationService> m_service;
    std::function<QString()> m_userId;
    Loader m_loader;
};

} // namespace vexo
