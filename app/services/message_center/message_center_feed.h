#pragma once

#include "services/message_center/message_center_service.h"

#include <QMetaObject>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class MessageCenterFirstPageNotifier;
class ProviderContainer;
class SilentPushBus;
struct SilentPushEvent;

// What the notification panel, the message center page and the sidebar badge show.
struct MessageCenterFeedState
{
    enum class Status { idle, loading, ready, error };

    Status status = Status::idle;
    QList<MessageCenterItem> items; // newest first: the first page, then the pages loaded after it
    int totalCount = 0;
    bool loadingMore = false;
    bool loadMoreFailed = false;
    bool exhausted = false; // a later page came back empty
    QString error;

    [[nodiscard]] bool hasMore() const { return !exhausted && items.size() < totalCount; }
    [[nodiscard]] int unreadCount() const;
};

// Unread items of type "meeting" (trimmed, any case): the recordings badge.
[[nodiscard]] int countUnreadMeetingMessages(const QList<MessageCenterItem> &items);

// The message list of the signed-in user: the cached first page (messageCenterFirstPageProvider)
// followed by the pages loaded on demand, updated by the user's actions once the server confirms
// them and by "message" silent pushes. Follows a change of user by starting over. UI thread only.
class MessageCenterFeed : public QObject
{
    Q_OBJECT

public:
    explicit MessageCenterFeed(ProviderContainer &providers, QObject *parent = nullptr);
    ~MessageCenterFeed() override;

    [[nodiscard]] const MessageCenterFeedState &state() const { return m_state; }
    // Counted on the first page only.
    [[nodiscard]] int meetingUnreadCount() const;
    [[nodiscard]] std::optional<MessageCenterItem> item(const QString &messageId) const;

    // The first page: cached at once, then fresh. Later pages are dropped.
    QCoro::Task<> load();
    // The first page again without a loading state; failures keep what is shown.
    QCoro::Task<> refresh();
    // Starts a first load when nothing was loaded yet, else refreshes.
    void ensureLoaded();
    QCoro::Task<> loadMore();
    // Each gives true once the server confirmed; the list changes only then.
    QCoro::Task<bool> markRead(QString messageId);
    QCoro::Task<bool> markAllRead();
    QCoro::Task<bool> clear();

    // A "message" push prepends its item (or replaces one with the same id); one without an item
    // refreshes the first page. Other kinds are ignored.
    void applyPush(const SilentPushEvent &event);
    // Applies every push published on the bus from now on.
    void listenTo(SilentPushBus &bus);

signals:
    void changed();
    void meetingUnreadChanged(int count);

private:
    // How a confirmed call ends: refused (or no user), confirmed for a list that has since been
    // replaced, or confirmed for this one.
    enum class Confirmation { refused, stale, applies };
    using ServiceCall = std::function<QCoro::Task<MessageCenterActionResult>(MessageCenterService &, QString userId)>;
    QCoro::Task<Confirmation> confirm(ServiceCall call);

    MessageCenterFirstPageNotifier *notifier();
    std::shared_ptr<MessageCenterService> service();
    void attach();
    void detach();
    void onFirstPageChanged();
    void rebuildItems();
    void publishFirstPage(MessageCenterListPage page);
    void emitChanged();

    ProviderContainer &m_providers;
    std::shared_ptr<MessageCenterFirstPageNotifier> m_notifier;
    QMetaObject::Connection m_notifierConnection;
    std::optional<MessageCenterListPage> m_firstPage;
    QList<MessageCenterItem> m_later;
    int m_nextPageId = 2;
    quint64 m_generation = 0; // bumped on every start-over; stale answers are dropped
    bool m_started = false;
    int m_lastMeetingUnread = -1;
    MessageCenterFeedState m_state;
};

} // namespace vexo
