/*
 * Loads the first page of messages per conversation, showing a cached page while the fresh one is
 * fetched. The family creates one notifier per trimmed id and starts its build; the notifier hands
 * caching and comparison to its controller, which calls back into fetchRemote() for the server's
 * answer. Results reach the UI through the state and the changed() signal. Coroutines here may
 * outlive their notifier, so each one checks a guarded pointer, or works on local copies, after it
 * resumes.
 */
#include "services/chat/chat_messages_first_page.h"

#include "common/next_signal.h"

#include <QPointer>


namespace vexo {

QString chatMessagesCacheKey(const QString &conversationId)
{
    return QStringLiteral("chat/messages/") + conversationId.trimmed();
}

// The context is copied into the member and again into the controller, so both keep its callbacks.
// The cache key is built from the already trimmed member, which relies on m_conversationId being
// declared before m_controller.
ChatMessagesFirstPageNotifier::ChatMessagesFirstPageNotifier(QString conversationId, CachedDataContext context,
                                                             std::shared_ptr<ConversationService> service,
                                                             Loader loader, QObject *parent)
    : QObject(parent)
    , m_conversationId(conversationId.trimmed())
    , m_context(context)
    , m_service(std::move(service))
    , m_loader(std::move(loader))
    , m_controller(
          context, chatMessagesCacheKey(m_conversationId),
          [](const QCborMap &payload) { return ChatMessagesFirstPageSnapshot::fromJson(payload); },
          [](const ChatMessagesFirstPageSnapshot &value) { return value.toJson(); },
          [](const std::optional<ChatMessagesFirstPageSnapshot> &shown, const ChatMessagesFirstPageSnapshot &fresh) {
              return chatMessagesFingerprintEquals(shown, fresh);
          },
          [this, alive = QPointer<QObject>(this)]() -> QCoro::Task<CacheFetchResult<ChatMessagesFirstPageSnapshot>> {
              // The callback can run after the notifier is gone, so it answers with a plain
              // failure instead of touching this. That inner lambda captures nothing, so its
              // coroutine doesn't depend on the temporary closure.
              if (!alive)
                  return []() -> QCoro::Task<CacheFetchResult<ChatMessagesFirstPageSnapshot>> {
                      co_return CacheFetchResult<ChatMessagesFirstPageSnapshot>::failure({QStringLiteral("gone"), false});
                  }();
              return fetchRemote();
          })
{
}

void ChatMessagesFirstPageNotifier::setState(State state)
{
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<CacheFetchResult<ChatMessagesFirstPageSnapshot>> ChatMessagesFirstPageNotifier::fetchRemote()
{
    using Result = CacheFetchResult<ChatMessagesFirstPageSnapshot>;
    const QString id = m_conversationId;
    if (id.isEmpty())
        co_return Result::failure({QStringLiteral("empty conversation id"), false});
    if (m_loader) {
        // The local copy keeps the callable alive while the coroutine is suspended, even if the
        // notifier is destroyed. No member is read after the await.
        const Loader loader = m_loader;
        const std::optional<ChatMessagesFirstPageSnapshot> loaded = co_await loader(id);
        if (!loaded)
            co_return Result::failure({QStringLiteral("messages unavailable"), false});
        co_return Result::success(*loaded);
    }
    // A missing user id callback counts as signed out, just like a blank id or a missing service.
    const QString userId = m_context.userId ? m_context.userId().trimmed() : QString();
    if (userId.isEmpty() || !m_service)
        co_return Result::failure({QStringLiteral("signed out"), false});
    // Holding the service here keeps it alive until its request has finished.
    const std::shared_ptr<ConversationService> service = m_service;
    QCoro::Task<CacheFetchResultSnapshot> fetching = service->fetchFirstPageSnapshot(id, userId);
    const CacheFetchResultSnapshot answer = co_await fetching;
    // Checked before the snapshot, because only this failure carries the flag that tells a missing
    // conversation from an ordinary error.
    if (answer.conversationNotFound)
        co_return Result::failure({ConversationNotFoundException{id}.toString(), true});
    if (!answer.snapshot)
        co_return Result::failure({answer.error, false});
    co_return Result::success(*answer.snapshot);
}

QCoro::Task<void> ChatMessagesFirstPageNotifier::build()
{
    QPointer<ChatMessagesFirstPageNotifier> alive(this);
    // Reset first, so that pending() also waits through a repeated build.
    m_built = false;
    // Tasks are made before they are awaited: g++ 12 mishandles temporaries inside a co_await.
    QCoro::Task<CacheFetchResult<ChatMessagesFirstPageSnapshot>> loading =
        m_controller.hydrateAndFetch([this, alive](const ChatMessagesFirstPageSnapshot &cached) {
            // The cached page is published with loading still true, and m_built stays false, so
            // pending() keeps waiting for the final result.
            if (alive)
                setState({cached, std::nullopt, false, true});
        });
    const CacheFetchResult<ChatMessagesFirstPageSnapshot> result = co_await loading;
    if (!alive)
        co_return;
    // Set before setState(), whose signal wakes pending(); the other way round, a waiter would see
    // false and wait for another change.
    m_built = true;
    if (result.ok())
        setState({result.value, std::nullopt, false, false});
    else
        setState({std::nullopt, result.error ? result.error->message : QString(),
                  result.error && result.error->conversationNotFound, false});
}

QCoro::Task<void> ChatMessagesFirstPageNotifier::pending()
{
    QPointer<ChatMessagesFirstPageNotifier> alive(this);
    // A loop, since changed() also fires for the cached page. When the build has already finished,
    // it returns without waiting.
    while (alive && !m_built)
        co_await nextSignal(this, &ChatMessagesFirstPageNotifier::changed);
}

QCoro::Task<bool> ChatMessagesFirstPageNotifier::refreshSilently()
{
    QPointer<ChatMessagesFirstPageNotifier> alive(this);
    QCoro::Task<std::optional<CacheFetchError>> refreshing = m_controller.refreshSilently(
        [this, alive](const ChatMessagesFirstPageSnapshot &fresh) {
            if (alive)
                setState({fresh, std::nullopt, false, false});
        },
        [this, alive]() -> std::optional<ChatMessagesFirstPageSnapshot> {
            // Gives the controller the page currently shown, read at the time it asks rather than
            // when the refresh began.
            return alive ? m_state.value : std::nullopt;
        });
    const std::optional<CacheFetchError> error = co_await refreshing;
    if (!alive)
        co_return false;
    // Only a missing conversation replaces the shown page. Any other error leaves the state alone
    // and returns false, so false doesn't mean that the refresh succeeded.
    if (error && error->conversationNotFound) {
        setState({std::nullopt, error->message, true, false});
        co_return true;
    }
    co_return false;
}

ChatMessagesFirstPages::ChatMessagesFirstPages(CachedDataContext context, std::shared_ptr<ConversationService> service,
                                               ChatMessagesFirstPageNotifier::Loader loader)
    : m_context(std::move(context)), m_service(std::move(service)), m_loader(std::move(loader))
{
}

bool ChatMessagesFirstPages::exists(const QString &conversationId) const
{
    return m_entries.contains(conversationId.trimmed());
}

ChatMessagesFirstPageNotifier &ChatMessagesFirstPages::read(const QString &conversationId)
{
    const QString id = conversationId.trimmed();
    auto found = m_entries.find(id);
    if (found == m_entries.end()) {
        auto entry = std::make_shared<ChatMessagesFirstPageNotifier>(id, m_context, m_service, m_loader);
        // Stored before build() starts, because a task runs at once up to its first suspension and
        // may emit changed(); a nested read() of the same id then finds this entry.
        found = m_entries.insert(id, entry);
        entry->build();
    }
    return **found;
}

void ChatMessagesFirstPages::invalidate(const QString &conversationId)
{
    // Drops the family's reference only, so a holder of another reference keeps the old notifier.
    // The next read() creates a new one and builds it.
    m_entries.remove(conversationId.trimmed());
}

} // namespace vexo
