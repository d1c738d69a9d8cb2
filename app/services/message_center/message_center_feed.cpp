/*
 * Merges the notifier's first page and the later pages fetched here into one list, published as
 * m_state. First-page edits go through publishFirstPage to the notifier and return by its changed
 * signal to onFirstPageChanged, which stores the page and calls rebuildItems; later pages are
 * edited in m_later directly. User actions pass through confirm, which waits for the server before
 * the list is touched. m_generation ties an awaited answer to the list it was requested for:
 * loadMore and confirm compare it after their wait, so an answer for a replaced list changes
 * nothing.
 */
#include "services/message_center/message_center_feed.h"

#include "providers/provider_container.h"
#include "services/message_center/message_center_first_page_notifier.h"
#include "services/push/silent_push_bus.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

namespace vexo {

namespace {

// Replaces the item with the same id by its read copy; true when one was unread.
bool markReadIn(QList<MessageCenterItem> &items, const QString &messageId, const QDateTime &at)
{
    // Stops at the first unread match. An id that is missing or already read gives false, which
    // tells markRead that this list has no change to publish.
    for (MessageCenterItem &item : items) {
        if (item.messageId == messageId && !item.isRead()) {
            item = item.markRead(at);
            return true;
        }
    }
    return false;
}

void markAllReadIn(QList<MessageCenterItem> &items, const QDateTime &at)
{
    for (MessageCenterItem &item : items) {
        if (!item.isRead())
            item = item.markRead(at);
    }
}

} // namespace

int MessageCenterFeedState::unreadCount() const
{
    return int(std::count_if(items.begin(), items.end(), [](const MessageCenterItem &i) { return !i.isRead(); }));
}

int countUnreadMeetingMessages(const QList<MessageCenterItem> &items)
{
    return int(std::count_if(items.begin(), items.end(),
                             [](const MessageCenterItem &i) { return i.isMeeting() && !i.isRead(); }));
}

MessageCenterFeed::MessageCenterFeed(ProviderContainer &providers, QObject *parent)
    : QObject(parent)
    , m_providers(providers)
{
    // A new user (or an invalidated list) starts over with a fresh first page.
    connect(&m_providers, &ProviderContainer::invalidated, this, [this](const void *key) {
        if (key != &messageCenterFirstPageProvider || !m_notifier)
            return;
        // The old list goes at once, but the load is queued, so it reads the provider again only
        // when control is back in the event loop. Qt drops the queued call if this object is
        // destroyed first.
        detach();
        if (m_started)
            QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
    });
}

MessageCenterFeed::~MessageCenterFeed()
{
    disconnect(m_notifierConnection);
}

MessageCenterFirstPageNotifier *MessageCenterFeed::notifier()
{
    if (!m_notifier)
        attach();
    return m_notifier.get();
}

std::shared_ptr<MessageCenterService> MessageCenterFeed::service()
{
    return m_providers.read(messageCenterServiceProvider);
}

void MessageCenterFeed::attach()
{
    m_notifier = m_providers.read(messageCenterFirstPageProvider);
    if (m_notifier)
        m_notifierConnection = connect(m_notifier.get(), &CachedStateHolder::changed, this,
                                       &MessageCenterFeed::onFirstPageChanged);
}

void MessageCenterFeed::detach()
{
    // The connection is cut before the pointer is released, since onFirstPageChanged dereferences
    // m_notifier without a check.
    disconnect(m_notifierConnection);
    m_notifier.reset();
    ++m_generation;
    m_firstPage.reset();
    m_later.clear();
    m_nextPageId = 2;
    m_state = {};
    emitChanged();
}

int MessageCenterFeed::meetingUnreadCount() const
{
    return m_firstPage ? countUnreadMeetingMessages(m_firstPage->items) : 0;
}

std::optional<MessageCenterItem> MessageCenterFeed::item(const QString &messageId) const
{
    for (const MessageCenterItem &item : m_state.items) {
        if (item.messageId == messageId)
            return item;
    }
    return std::nullopt;
}

void MessageCenterFeed::onFirstPageChanged()
{
    const auto &state = m_notifier->state();
    using Status = AsyncState<MessageCenterListPage>::Status;
    switch (state.status) {
    case Status::loading:
        m_state.status = MessageCenterFeedState::Status::loading;
        break;
    case Status::data:
        m_firstPage = state.value;
        m_state.status = MessageCenterFeedState::Status::ready;
        m_state.error.clear();
        break;
    case Status::error:
        // The text is recorded in either case, but a page already held stays in m_firstPage, so
        // its items are published again below.
        m_state.error = state.error;
        if (!m_firstPage)
            m_state.status = MessageCenterFeedState::Status::error;
        break;
    }
    rebuildItems();
}

// Merges by id with the first page taking precedence: first page a, b, c and later pages c, d give
// a, b, c, d. Overlaps can occur because new messages may shift the server's pages while m_later
// keeps what was fetched earlier.
void MessageCenterFeed::rebuildItems()
{
    QList<MessageCenterItem> items = m_firstPage ? m_firstPage->items : QList<MessageCenterItem>{};
    QSet<QString> seen;
    for (const MessageCenterItem &item : items)
        seen.insert(item.messageId);
    for (const MessageCenterItem &item : std::as_const(m_later)) {
        if (!seen.contains(item.messageId)) {
            seen.insert(item.messageId);
            items.append(item);
        }
    }
    m_state.items = std::move(items);
    // A total below the number of merged items is raised to it: 20 reported with 23 held gives 23,
    // and hasMore then answers false.
    if (m_firstPage)
        m_state.totalCount = std::max(m_firstPage->totalCount, int(m_state.items.size()));
    emitChanged();
}

void MessageCenterFeed::publishFirstPage(MessageCenterListPage page)
{
    if (MessageCenterFirstPageNotifier *n = notifier())
        n->applyLocal(std::move(page)); // comes back through onFirstPageChanged
}

void MessageCenterFeed::emitChanged()
{
    emit changed();
    // m_lastMeetingUnread starts at -1, so the first call reports the count even when it is 0.
    const int meetingUnread = meetingUnreadCount();
    if (meetingUnread != m_lastMeetingUnread) {
        m_lastMeetingUnread = meetingUnread;
        emit meetingUnreadChanged(meetingUnread);
    }
}

QCoro::Task<> MessageCenterFeed::load()
{
    m_started = true;
    MessageCenterFirstPageNotifier *n = notifier();
    if (!n) {
        qWarning() << "[MessageCenter] no message list for this window";
        co_return;
    }
    // The bump comes before the wait, so a later page requested for the previous run is dropped on
    // arrival instead of being appended to the emptied m_later.
    ++m_generation;
    m_later.clear();
    m_nextPageId = 2;
    m_state.exhausted = false;
    m_state.loadMoreFailed = false;
    QCoro::Task<> building = n->build();
    co_await building;
}

QCoro::Task<> MessageCenterFeed::refresh()
{
    MessageCenterFirstPageNotifier *n = notifier();
    if (!n)
        co_return;
    if (!m_firstPage) {
        QCoro::Task<> loading = load();
        co_await loading;
        co_return;
    }
    QCoro::Task<> refreshing = n->refreshSilently();
    co_await refreshing;
}

void MessageCenterFeed::ensureLoaded()
{
    if (!m_started || m_state.status == MessageCenterFeedState::Status::error)
        load();
    else if (m_state.status == MessageCenterFeedState::Status::ready)
        refresh();
}

QCoro::Task<> MessageCenterFeed::loadMore()
{
    const auto svc = service();
    const QString userId = messageCenterUserId(m_providers);
    // The loadingMore test allows one page request at a time; hasMore ends paging after an empty
    // page or once the total is reached.
    if (!svc || userId.isEmpty() || m_state.loadingMore || !m_state.hasMore() ||
        m_state.status != MessageCenterFeedState::Status::ready)
        co_return;
    QPointer<MessageCenterFeed> alive(this);
    const quint64 generation = m_generation;
    const int pageId = m_nextPageId;
    m_state.loadingMore = true;
    m_state.loadMoreFailed = false;
    emitChanged();
    QCoro::Task<MessageCenterListResult> listing = svc->list(userId, pageId);
    const MessageCenterListResult result = co_await listing;
    // The pointer is tested first because m_generation is a member and cannot be read from a
    // destroyed feed.
    if (!alive || generation != m_generation)
        co_return;
    m_state.loadingMore = false;
    if (!result.ok()) {
        // m_nextPageId has not moved yet, so the next call asks for the same page again.
        m_state.loadMoreFailed = true;
        emitChanged();
        co_return;
    }
    m_nextPageId = pageId + 1;
    m_later.append(result.page->items);
    // An empty page ends paging even if the total claims more; otherwise 38 items held of a
    // reported 40 would keep hasMore true.
    if (result.page->items.isEmpty())
        m_state.exhausted = true;
    if (m_firstPage)
        m_firstPage->totalCount = result.page->totalCount;
    rebuildItems();
}

// Runs one server call and classes its outcome. The call object is taken by value and svc shares
// ownership, so both last until the answer comes. A feed destroyed meanwhile gives refused, which
// makes the callers return without touching members.
QCoro::Task<MessageCenterFeed::Confirmation> MessageCenterFeed::confirm(ServiceCall call)
{
    const auto svc = service();
    const QString userId = messageCenterUserId(m_providers);
    if (!svc || userId.isEmpty())
        co_return Confirmation::refused;
    QPointer<MessageCenterFeed> alive(this);
    const quint64 generation = m_generation;
    QCoro::Task<MessageCenterActionResult> calling = call(*svc, userId);
    const MessageCenterActionResult result = co_await calling;
    if (!alive || !result.ok())
        co_return Confirmation::refused;
    co_return generation == m_generation ? Confirmation::applies : Confirmation::stale;
}

QCoro::Task<bool> MessageCenterFeed::markRead(QString messageId)
{
    const auto current = item(messageId);
    if (!current)
        co_return false;
    if (current->isRead())
        co_return true;
    QCoro::Task<Confirmation> confirming = confirm(
        [messageId](MessageCenterService &s, QString userId) { return s.markRead(std::move(userId), messageId); });
    const Confirmation confirmed = co_await confirming;
    // Stale still returns true: the server did mark the message, but the list it was shown in has
    // been replaced.
    if (confirmed != Confirmation::applies)
        co_return confirmed == Confirmation::stale;
    const QDateTime now = QDateTime::currentDateTime();
    markReadIn(m_later, messageId, now);
    if (m_firstPage) {
        // The page is copied after the wait, so changes that arrived during the call are kept.
        MessageCenterListPage page = *m_firstPage;
        if (markReadIn(page.items, messageId, now)) {
            publishFirstPage(std::move(page));
            co_return true;
        }
    }
    // Reached when the first page had nothing to change: no notifier signal follows, so an edit in
    // m_later needs its own rebuild.
    rebuildItems();
    co_return true;
}

QCoro::Task<bool> MessageCenterFeed::markAllRead()
{
    QCoro::Task<Confirmation> confirming =
        confirm([](MessageCenterService &s, QString userId) { return s.markAllRead(std::move(userId)); });
    const Confirmation confirmed = co_await confirming;
    if (confirmed != Confirmation::applies)
        co_return confirmed == Confirmation::stale;
    const QDateTime now = QDateTime::currentDateTime();
    markAllReadIn(m_later, now);
    if (m_firstPage) {
        MessageCenterListPage page = *m_firstPage;
        markAllReadIn(page.items, now);
        publishFirstPage(std::move(page));
    } else {
        rebuildItems();
    }
    co_return true;
}

QCoro::Task<bool> MessageCenterFeed::clear()
{
    QCoro::Task<Confirmation> confirming =
        confirm([](MessageCenterService &s, QString userId) { return s.clear(std::move(userId)); });
    const Confirmation confirmed = co_await confirming;
    if (confirmed != Confirmation::applies)
        co_return confirmed == Confirmation::stale;
    ++m_generation; // pages still loading belong to the list that is gone
    m_later.clear();
    m_nextPageId = 2;
    m_state.exhausted = false;
    // A loadMore that finds its generation outdated returns without resetting this flag; left set,
    // it would turn away the next loadMore.
    m_state.loadingMore = false;
    m_state.loadMoreFailed = false;
    MessageCenterListPage empty;
    empty.pageSize = m_firstPage ? m_firstPage->pageSize : MessageCenterService::kPageSize;
    publishFirstPage(empty);
    co_return true;
}

void MessageCenterFeed::applyPush(const SilentPushEvent &event)
{
    if (event.kind != QLatin1String("message"))
        return;
    // Without a usable item, or a page to put it in, the server is asked instead. Before the first
    // load nothing is done, as that load fetches the list itself.
    if (!event.item || event.item->messageId.trimmed().isEmpty() || !m_firstPage) {
        if (m_started)
            refresh();
        return;
    }
    const MessageCenterItem &pushed = *event.item;
    MessageCenterListPage page = *m_firstPage;
    const bool known = item(pushed.messageId).has_value();
    page.items.removeIf([&](const MessageCenterItem &i) { return i.messageId == pushed.messageId; });
    m_later.removeIf([&](const MessageCenterItem &i) { return i.messageId == pushed.messageId; });
    // With a page size of 20, a new message makes 21 and the last one moves to the head of
    // m_later, which keeps the order; updating an item already on the page leaves 20 and moves
    // nothing. The lower bound of 1 keeps the pushed item on the page.
    page.items.prepend(pushed);
    // The first page keeps its size; what falls off stays in the list as part of the later pages.
    while (page.items.size() > std::max(page.pageSize, 1))
        m_later.prepend(page.items.takeLast());
    // Only an unknown id adds to the total: 45 becomes 46 for a new message and stays 45 for an
    // update.
    if (!known)
        page.totalCount = std::max(page.totalCount, int(m_state.items.size())) + 1;
    qInfo().noquote() << "[MessageCenter] push item" << (known ? "updated" : "added");
    publishFirstPage(std::move(page));
}

void MessageCenterFeed::listenTo(SilentPushBus &bus)
{
    bus.listen(this, [this](const SilentPushEvent &event) { applyPush(event); });
}

} // namespace vexo
