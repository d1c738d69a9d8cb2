/*
 * Holds the state of one chat conversation, fills it with pages of messages and models, and hands
 * snapshots of it to the page. Changes go through patchState(), which redraws at once, or through
 * setStateForStream(), which gathers stream changes behind a timer. Opening a conversation cancels
 * the running stream, resets the fields and starts loadMessages(), which can show a cached first
 * page before the fresh one. Coroutines check after a wait that the notifier still exists and,
 * where it matters, that the same conversation is still open, because either can change meanwhile.
 * m_replyRun counts cancelled streams, so that a late answer can be told from a current one.
 */
#include "services/chat/chat_session_notifier.h"

#include "common/clock.h"
#include "generated/l10n.h"
#include "services/chat/chat_messages_first_page.h"
#include "services/chat/chat_service.h"

#include <QDebug>
#include <QJsonArray>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace vexo {

namespace {

// A cheap comparison to decide whether a refresh needs a redraw. Blocks are compared by number
// only, so a change inside a block does not count as a difference.
bool sameMessage(const ChatMessage &a, const ChatMessage &b)
{
    return a.identityKey() == b.identityKey() && a.createdAt == b.createdAt
        && a.createdAt.timeSpec() == b.createdAt.timeSpec() && a.text == b.text && a.blocks.size() == b.blocks.size();
}

} // namespace

ChatSessionNotifier::ChatSessionNotifier(Services services, ChatSessionHost &host, Clock &clock, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_host(host), m_clock(clock)
{
    // Single shot, because setStateForStream() starts the timer again only when there is something
    // new to draw.
    m_streamRedrawTimer.setSingleShot(true);
    m_streamRedrawTimer.setInterval(kStreamRedrawIntervalMs);
    connect(&m_streamRedrawTimer, &QTimer::timeout, this, &ChatSessionNotifier::flushStreamRedraw);
}

ChatSessionNotifier::~ChatSessionNotifier()
{
    if (m_streamSubscription)
        m_streamSubscription->cancel();
}

// The containers are Qt's implicitly shared ones, so the snapshot is cheap to take and does not
// change when the session does. The loading text, agent type and conversation mode come from the
// stream manager, which owns them.
ChatSessionState ChatSessionNotifier::state() const
{
    ChatSessionState s;
    s.messages = m_messages;
    s.knowledgeSavedMessageIds = m_knowledgeSavedIds;
    s.feedbackByMessageId = m_feedback;
    s.conversationId = m_conversationId;
    s.activeAssistantMessageId = m_activeAssistantMessageId;
    s.models = m_models;
    s.selectedModelId = m_selectedModelId;
    s.isLoadingModels = m_isLoadingModels;
    s.isGenerating = m_isGenerating;
    s.isStopping = m_isStopping;
    s.loadingText = m_streamManager.loadingText;
    s.currentAgentType = m_streamManager.agentType;
    s.currentConversationMode = m_streamManager.conversationMode;
    s.initialLoadFailed = m_initialLoadFailed;
    s.isInitialLoading = m_isInitialLoading;
    s.isLoadingOlder = m_isLoadingOlder;
    s.hasMoreMessages = m_hasMoreMessages;
    return s;
}

S ChatSessionNotifier::texts() const
{
    return m_host.texts();
}

void ChatSessionNotifier::toast(const QString &text)
{
    if (mounted())
        m_host.showToast(text);
}

// Runs the change first and then writes waiting stream blocks into the list, so the host sees both
// in one rebuild. Blocks are written even without a mounted page; only the notifications are left
// out. The change is called before this returns, which is why callers can capture locals by
// reference.
void ChatSessionNotifier::patchState(const std::function<void()> &change, bool followLatest)
{
    change();
    if (std::exchange(m_streamBlocksPending, false))
        applyBlocks();
    if (!mounted())
        return;
    // A rebuild now covers every stream change still waiting for its redraw.
    followLatest = followLatest || std::exchange(m_streamRedrawFollow, false);
    m_streamRedrawTimer.stop();
    m_host.notifySessionChanged(followLatest);
    emit changed();
}

// The change itself takes effect at once; only the redraw waits. A running timer is not restarted,
// so steady stream events cannot put the redraw off: three changes within one interval give one
// redraw, at the end of the interval begun by the first. One request to follow the latest message
// is enough for the whole batch.
void ChatSessionNotifier::setStateForStream(const std::function<void()> &change, bool followLatest)
{
    change();
    m_streamRedrawFollow = m_streamRedrawFollow || followLatest;
    if (!m_streamRedrawTimer.isActive())
        m_streamRedrawTimer.start();
}

void ChatSessionNotifier::flushStreamRedraw()
{
    if (std::exchange(m_streamBlocksPending, false))
        applyBlocks();
    if (!mounted())
        return;
    m_host.notifySessionChanged(std::exchange(m_streamRedrawFollow, false));
    emit changed();
}

// Ends whatever reply is running and can be called when there is none. The counter goes up in
// either case, so a stopConversation() still waiting for the server sees that its reply was left.
// A deletion waiting for the new reply is dropped too.
void ChatSessionNotifier::cancelStream()
{
    ++m_replyRun;
    if (m_services.chat)
        m_services.chat->cancel();
    if (m_streamSubscription)
        m_streamSubscription->cancel();
    m_streamSubscription.reset();
    m_pendingOlderReplyDelete.reset();
}

QString ChatSessionNotifier::newLocalId(const QString &prefix) const
{
    // Prefix and clock time in milliseconds, so "ai_" at 1000 gives "ai_1000". mergeSilentPage()
    // recognises local replies by that prefix.
    return prefix + QString::number(m_clock.nowMs());
}

// Clears what belongs to the conversation being left, but not its id, the selected model, or the
// initial-loading and has-more flags. Callers set those to suit what comes next.
void ChatSessionNotifier::resetConversationFields()
{
    m_activeAssistantMessageId.reset();
    m_conversationModel.reset();
    m_messages.clear();
    m_isGenerating = m_isStopping = m_stopRequested = false;
    m_streamManager.clear();
    m_nextCursor.reset();
    m_isLoadingOlder = false;
    m_host.onScrollManagerReset();
    m_initialLoadFailed = m_initialLoadFailedOffline = m_firstReplyNoticePending = false;
}

void ChatSessionNotifier::initialize(std::optional<QString> conversationId)
{
    if (!conversationId) {
        startNewChat();
        return;
    }
    // The load needs the id in place first, because loadMessages() discards results for a
    // conversation that is not the active one.
    m_conversationId = conversationId;
    m_isInitialLoading = true;
    m_hasMoreMessages = true;
    loadMessages(*conversationId, false);
}

// The model preferred in the settings is read first, so that the new chat starts with it. An empty
// chat has nothing older to fetch, hence no more messages and no initial loading.
void ChatSessionNotifier::startNewChat()
{
    cancelStream();
    if (const std::optional<QString> preferred = m_host.preferredModelFromSettings())
        m_preferredModelId = *preferred;
    patchState([this] {
        resetConversationFields();
        m_conversationId.reset();
        m_selectedModelId = m_preferredModelId;
        m_hasMoreMessages = false;
        m_isInitialLoading = false;
    });
    m_host.onResetMessageScrollOffset();
    if (m_services.readAloud)
        m_services.readAloud->stop();
}

// The stream is cancelled before the fields are reset, so the old reply cannot go on writing into
// the new conversation. The load is started and not awaited; it checks for itself whether this
// conversation is still open.
void ChatSessionNotifier::selectConversation(QString conversationId)
{
    cancelStream();
    if (m_services.readAloud)
        m_services.readAloud->stop();
    patchState([this, &conversationId] {
        m_conversationId = conversationId;
        resetConversationFields();
        m_hasMoreMessages = true;
        m_isInitialLoading = true;
    });
    m_host.onResetMessageScrollOffset();
    loadMessages(conversationId, false);
}

bool ChatSessionNotifier::isActiveConversation(const QString &id) const
{
    // Surrounding spaces are ignored on both sides. With no conversation open, no id matches, not
    // even an empty one.
    return m_conversationId && m_conversationId->trimmed() == id.trimmed();
}

// Loads older messages through the cursor, or the first page through the shared first-page cache.
// A cached page that already exists is refreshed; otherwise a new entry is created and awaited.
// Both routes end in the same reading of the entry's state.
QCoro::Task<void> ChatSessionNotifier::loadMessages(QString id, bool loadMore)
{
    QPointer<ChatSessionNotifier> self(this);
    if (loadMore) {
        const std::optional<UserSession> session = m_host.session();
        if (!m_services.conversations || !session || !session->isValid()) {
            patchState([this] { m_isInitialLoading = m_isLoadingOlder = false; });
            co_return;
        }
        const QString cursor = m_nextCursor.value_or(QString()).trimmed();
        // Without a cursor there is no older page to ask for, so the has-more flag is lowered
        // along with the loading flag and scrolling up stops asking.
        if (cursor.isEmpty()) {
            patchState([this] { m_hasMoreMessages = m_isLoadingOlder = false; });
            co_return;
        }
        const std::shared_ptr<ConversationService> service = m_services.conversations;
        const ConversationMessagesFetchResult result = co_await service->fetchMessages(cursor, id, session->userId);
        // An answer for a conversation that was left is dropped whole. The loading flags now
        // belong to the one opened since and must not be touched.
        if (!self || !mounted() || !isActiveConversation(id))
            co_return;
        if (result.conversationNotFound) {
            patchState([this] { m_isLoadingOlder = false; });
        } else if (!result.page) {
            patchState([this] { m_isLoadingOlder = false; });
            toast(texts().chatMessagesLoadFailed());
        } else {
            applyMessagePage(*result.page, true);
        }
        co_return;
    }

    const std::shared_ptr<ChatMessagesFirstPages> pages = m_services.firstPages;
    if (!pages) {
        patchState([this] {
            m_initialLoadFailed = m_messages.isEmpty();
            m_isInitialLoading = false;
        });
        co_return;
    }
    // Remembered before any wait. A failed load is reported as an initial failure only if there
    // was nothing to show at the start.
    const bool listWasEmpty = m_messages.isEmpty();
    if (listWasEmpty)
        patchState([this] { m_isInitialLoading = true; });
    if (pages->exists(id)) {
        const bool notFound = co_await pages->read(id).refreshSilently();
        if (!self)
            co_return;
        if (notFound) {
            if (mounted())
                handleActiveConversationNotFound(id);
            co_return;
        }
    } else {
        QPointer<ChatMessagesFirstPageNotifier> entry(&pages->read(id));
        // A sleep of zero returns to the event loop once before the new entry's state is read. The
        // page can close or another conversation be opened in that time, so everything is checked
        // again.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self || !mounted() || !entry || !isActiveConversation(id))
            co_return;
        // If the entry already has a value, it is shown while the load is still pending, but only
        // into an empty list, so messages that arrived meanwhile are not overwritten.
        if (entry->state().value && m_messages.isEmpty()) {
            applyMessagePage(entry->state().value->toMessagePage(QDateTime::currentDateTime()), false);
            if (listWasEmpty)
                patchState([this] { m_isInitialLoading = false; });
        }
        co_await entry->pending();
        if (!self || !entry)
            co_return;
        if (entry->state().conversationNotFound) {
            if (mounted())
                handleActiveConversationNotFound(id);
            co_return;
        }
    }
    // Both routes have waited, so the conversation may have changed and the entry may have been
    // invalidated. Testing exists() first keeps read() from creating a new entry here.
    if (!self || !mounted() || !isActiveConversation(id) || !pages->exists(id))
        co_return;
    const ChatMessagesFirstPageNotifier::State &value = pages->read(id).state();
    if (value.conversationNotFound) {
        handleActiveConversationNotFound(id);
    } else if (value.value) {
        applyMessagePage(value.value->toMessagePage(QDateTime::currentDateTime()), false);
    } else if (listWasEmpty) {
        patchState([this] {
            m_initialLoadFailed = true;
            m_isInitialLoading = false;
            m_initialLoadFailedOffline = m_host.isConnectivityOffline();
        });
    }
}

// Puts an older page in front and leaves out what is already known by server id. Ids 3 and 4 in
// the list and 1, 2, 3 in the page give 1, 2, 3, 4, with the 3 from the list kept. Ids are added
// along the way, so repeats within the page go too. Messages without a server id are not compared.
QList<ChatMessage> ChatSessionNotifier::prependOlderPage(const QList<ChatMessage> &current,
                                                         const QList<ChatMessage> &older)
{
    QSet<QString> known;
    for (const ChatMessage &message : current) {
        if (message.hasServerMessageId())
            known.insert(message.serverMessageId());
    }
    QList<ChatMessage> merged;
    merged.reserve(older.size() + current.size());
    for (const ChatMessage &message : older) {
        if (message.hasServerMessageId()) {
            if (known.contains(message.serverMessageId()))
                continue;
            known.insert(message.serverMessageId());
        }
        merged.append(message);
    }
    merged.append(current);
    return merged;
}

void ChatSessionNotifier::applyMessagePage(const MessagePage &page, bool loadMore)
{
    if (!mounted())
        return;
    patchState([this, &page, loadMore] {
        if (loadMore) {
            m_messages = prependOlderPage(m_messages, page.messages);
        } else {
            // A first page replaces the list and also decides the model, because the
            // conversation's own model comes with it. An older page changes neither the model nor
            // the messages already loaded.
            m_messages = page.messages;
            const QString model = page.model.value_or(QString()).trimmed();
            m_conversationModel = model.isEmpty() ? std::nullopt : std::optional<QString>(model);
            m_selectedModelId = resolveSelectedModelForConversation(m_models, m_conversationModel);
        }
        m_nextCursor = page.nextCursor;
        m_hasMoreMessages = page.hasMore();
        m_isInitialLoading = m_isLoadingOlder = m_initialLoadFailed = m_initialLoadFailedOffline = false;
    });
    if (!loadMore)
        m_host.onFollowLatestIfStuck();
}

// May be called on every scroll. The loading flag goes up before the request starts, so further
// calls return until the page has been dealt with.
void ChatSessionNotifier::tryLoadOlderMessages()
{
    if (m_isInitialLoading || m_isLoadingOlder || !m_hasMoreMessages)
        return;
    if (m_nextCursor.value_or(QString()).isEmpty() || !m_conversationId)
        return;
    patchState([this] { m_isLoadingOlder = true; });
    loadMessages(*m_conversationId, true);
}

QCoro::Task<void> ChatSessionNotifier::retryInitialMessagesLoad()
{
    const QString id = m_conversationId.value_or(QString()).trimmed();
    if (id.isEmpty())
        co_return;
    patchState([this] {
        m_isInitialLoading = true;
        m_initialLoadFailed = m_initialLoadFailedOffline = false;
    });
    co_await loadMessages(id, false);
}

// Merges a fresh first page into the list, or returns none if nothing would change. Messages
// before the first match are older and stay. From there on the page decides, and of the rest only
// local messages survive. With 1, 2, 3 and a local x in the list, a page of 2, 3, 4 gives 1, 2, 3,
// 4, x.
std::optional<QList<ChatMessage>> ChatSessionNotifier::mergeSilentPage(const QList<ChatMessage> &current,
                                                                      const QList<ChatMessage> &page)
{
    if (page.isEmpty() && current.isEmpty())
        return std::nullopt;
    QSet<QString> keys;
    for (const ChatMessage &message : page)
        keys.insert(message.identityKey());
    const auto firstMatch = std::find_if(current.cbegin(), current.cend(),
                                         [&keys](const ChatMessage &m) { return keys.contains(m.identityKey()); });
    QList<ChatMessage> merged(current.cbegin(), firstMatch);
    merged.append(page);
    for (auto it = firstMatch; it != current.cend(); ++it) {
        if (keys.contains(it->identityKey()))
            continue;
        // A message the server has named but the page lacks is left out. One without a server id,
        // or with a local "ai_" key, is kept because the page may not know it yet.
        if (!it->hasServerMessageId() || it->identityKey().startsWith(QLatin1String("ai_")))
            merged.append(*it);
    }
    const bool same = merged.size() == current.size()
        && std::equal(merged.cbegin(), merged.cend(), current.cbegin(), sameMessage);
    if (same)
        return std::nullopt;
    return merged;
}

// Brings in new messages without a loading indicator or an error toast. It does not start during
// generation, when the list is being written by the stream.
QCoro::Task<void> ChatSessionNotifier::silentRefreshMessagesForAiReply(QString conversationId)
{
    const QString id = conversationId.trimmed();
    if (id.isEmpty() || !isActiveConversation(id) || m_isGenerating || !m_services.firstPages)
        co_return;
    QPointer<ChatSessionNotifier> self(this);
    const std::shared_ptr<ChatMessagesFirstPages> pages = m_services.firstPages;
    const bool notFound = co_await pages->read(id).refreshSilently();
    if (!self || !mounted())
        co_return;
    if (notFound) {
        handleActiveConversationNotFound(id);
        co_return;
    }
    if (!isActiveConversation(id) || !pages->exists(id))
        co_return;
    const ChatMessagesFirstPageNotifier::State &value = pages->read(id).state();
    if (value.conversationNotFound) {
        handleActiveConversationNotFound(id);
        co_return;
    }
    if (!value.value)
        co_return;
    const MessagePage page = value.value->toMessagePage(QDateTime::currentDateTime());
    const std::optional<QList<ChatMessage>> merged = mergeSilentPage(m_messages, page.messages);
    if (!merged)
        co_return;
    patchState([this, &merged, &page] {
        m_messages = *merged;
        // If older pages were loaded, the current cursor points further back than the one in this
        // first page. It is replaced only when there is nothing more to load from it, or none is
        // set; otherwise scrolling up would fetch known pages again.
        if (!m_hasMoreMessages || !m_nextCursor) {
            m_nextCursor = page.nextCursor;
            m_hasMoreMessages = page.hasMore();
        }
        m_initialLoadFailed = false;
    });
    m_host.onFollowLatestIfStuck();
}

// Drops the cached first page, so the conversation is not opened from it again, and informs the
// host. The messages and the id stay as they are. An id that is not the open one is ignored.
void ChatSessionNotifier::handleActiveConversationNotFound(const QString &id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || !isActiveConversation(trimmed))
        return;
    if (m_services.firstPages)
        m_services.firstPages->invalidate(trimmed);
    m_host.onConversationDeletedElsewhere(trimmed);
}

// Takes the conversation's model if it is offered and unlocked, else the first unlocked one, else
// an empty id. With A locked and B and C unlocked, a wish for C gives C, while a wish for A gives
// B.
QString ChatSessionNotifier::resolveSelectedModelForConversation(const QList<ChatModelOption> &options,
                                                                 const std::optional<QString> &conversationModel)
{
    const QString wanted = conversationModel.value_or(QString()).trimmed();
    if (!wanted.isEmpty()) {
        for (const ChatModelOption &option : options) {
            if (option.model == wanted && option.unlocked)
                return option.model;
        }
    }
    for (const ChatModelOption &option : options) {
        if (option.unlocked)
            return option.model;
    }
    return {};
}

QCoro::Task<void> ChatSessionNotifier::loadModels()
{
    QPointer<ChatSessionNotifier> self(this);
    const std::optional<ChatModelCatalog> known =
        m_services.currentCatalog ? m_services.currentCatalog() : std::nullopt;
    // The loading indicator is shown only when neither the session nor the catalogue has models to
    // offer. applyModelCatalog() lowers it again.
    if (m_models.isEmpty() && (!known || known->modelList.isEmpty()) && mounted())
        patchState([this] { m_isLoadingModels = true; });
    if (m_services.refreshCatalog) {
        try {
            // The callback is copied into the coroutine, so it outlives the notifier if that is
            // destroyed while the refresh is running. A refresh that throws is logged, and the
            // catalogue already known is applied.
            const auto refresh = m_services.refreshCatalog;
            co_await refresh();
        } catch (const std::exception &error) {
            qWarning().noquote() << "[Chat] model catalogue refresh failed:" << error.what();
        }
    }
    if (!self || !mounted())
        co_return;
    applyModelCatalog(m_services.currentCatalog ? m_services.currentCatalog() : std::nullopt);
}

void ChatSessionNotifier::applyModelCatalog(const std::optional<ChatModelCatalog> &catalog)
{
    if (!mounted())
        return;
    const QList<ChatModelOption> options = catalog ? catalog->modelList : QList<ChatModelOption>();
    const QString fallback = catalog ? catalog->modelToUse.trimmed() : QString();
    // The catalogue's suggested model counts only if it is in the list. If not, the preferred
    // model becomes empty, and so does the selection of a chat that has no conversation yet.
    const bool offered = !fallback.isEmpty()
        && std::any_of(options.cbegin(), options.cend(), [&fallback](const ChatModelOption &o) { return o.model == fallback; });
    patchState([this, &options, &fallback, offered] {
        m_models = options;
        m_preferredModelId = offered ? fallback : QString();
        m_selectedModelId = !m_conversationId ? m_preferredModelId
                                              : resolveSelectedModelForConversation(m_models, m_conversationModel);
        m_isLoadingModels = false;
    });
}

void ChatSessionNotifier::setSelectedModelId(QString id)
{
    patchState([this, &id] { m_selectedModelId = id; });
}

void ChatSessionNotifier::syncPreferredModelFromSettings(QString id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || trimmed == m_preferredModelId)
        return;
    patchState([this, &trimmed] {
        m_preferredModelId = trimmed;
        // The new preference changes the selection only in an untouched new chat. An open
        // conversation, or one whose first reply is on its way, keeps its model.
        if (!m_conversationId && m_messages.isEmpty() && !m_isGenerating)
            m_selectedModelId = trimmed;
    });
}

// Writes the stream blocks into the list after a time in which they were held back. With force it
// does so even if nothing was marked as waiting.
void ChatSessionNotifier::applyDeferredStreamUi(bool force)
{
    if (!m_deferredStreamUiPending && !force)
        return;
    m_deferredStreamUiPending = false;
    if (mounted())
        patchState([this] { applyBlocks(); });
}

void ChatSessionNotifier::dispose()
{
    // The stream is ended while the chat service can still be asked to cancel; the service is
    // disposed of afterwards.
    cancelStream();
    if (m_services.chat)
        m_services.chat->dispose();
}

} // namespace vexo
