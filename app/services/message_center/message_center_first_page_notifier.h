#pragma once

#include "providers/cache/cached_async_notifier.h"
#include "providers/provider.h"
#include "services/message_center/message_center_service.h"

#include <functional>
#include <memory>

namespace vexo {

class ProviderContainer;

// The message center's first page: what was shown last time at once, then the server's page.
// The cached file holds the page's JSON form. UI thread only.
class MessageCenterFirstPageNotifier : public CachedAsyncNotifier<MessageCenterListPage>
{
    Q_OBJECT

public:
    static inline const QString kCacheKey = QStringLiteral("messages/list_p1");

    MessageCenterFirstPageNotifier(std::shared_ptr<MessageCenterService> service, std::unique_ptr<LocalDataCache> cache,
                                   std::function<QString()> userId, std::function<bool()> isOffline = {},
                                   QObject *parent = nullptr);
    ~MessageCenterFirstPageNotifier() override;

    // A local change the server already confirmed (a read, a push, a clear): shown and cached.
    void applyLocal(MessageCenterListPage page);

protected:
    [[nodiscard]] QString cacheKey() const override { return kCacheKey; }
    [[nodiscard]] std::optional<MessageCenterListPage> decodePayload(const QCborMap &payload) const override;
    [[nodiscard]] QCborMap encodePayload(const MessageCenterListPage &value) const override;
    [[nodiscard]] bool dataEquals(const std::optional<MessageCenterListPage> &shown,
                                  const MessageCenterListPage &fresh) const override;
    QCoro::Task<CacheFetchResult<MessageCenterListPage>> fetchRemote() override;

private:
    std::shared_ptr<MessageCenterService> m_service;
    std::unique_ptr<LocalDataCache> m_cache;
    std::function<QString()> m_userId;
};

// The signed-in user's id from authStateProvider, or empty.
[[nodiscard]] QString messageCenterUserId(ProviderContainer &providers);

// The calls of this window's HTTP client; containers without a context need an override.
extern const Provider<MessageCenterService> messageCenterServiceProvider;
// Rebuilt for every user; invalidateListDataProviders drops it too.
extern const Provider<MessageCenterFirstPageNotifier> messageCenterFirstPageProvider;

} // namespace vexo
