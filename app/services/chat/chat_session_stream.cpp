// Sending a message and following its reply stream.
#include "services/chat/chat_session_notifier.h"

#include "common/clock.h"
#include "generated/l10n.h"
#include "services/chat/chat_reply_failure.h"
#include "services/chat/chat_service.h"
#include "services/media/chat_media_kind.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>

namespace vexo {

namespace {

// Sends a question and follows its reply until it finishes, fails or is stopped. sendMessage
// appends the question and an empty reply to m_messages, then subscribe routes the stream into the
// event, error and done handlers. Incoming items are merged into m_streamManager, and applyBlocks
// writes them into the message named by m_activeAssistantMessageId. Endings go through the finish
// steps, appendReplyFailure or finalizeStoppedGeneration, which clear m_isGenerating so that
// another send can start. While m_stopRequested is set, content is dropped and the handlers wait
// for an ending. Connectivity changes add a hint to a running reply or start a retry.
bool carriesContent(const ChatStreamEvent &event)
{
    return std::any_of(event.items.cbegin(), event.items.cend(), [](const ChatContentItem &item) {
        return item.isBody() || item.isBubble() || item.isCard() || item.isConnectorStatus()
            || item.type == QLatin1String("image") || item.type == QLatin1String("file")
            || item.type == QLatin1String("audio");
    });
}

} // namespace

// Turns the uploaded attachments into the JSON the send call takes. An attachment that has not
// finished uploading, or has no URL, is left out without an error.
std::optional<QJsonArray> ChatSessionNotifier::attachmentContents(const QList<Attachment> &attachments, bool forResend)
{
    QJsonArray contents;
    for (const Attachment &attachment : attachments) {
        // Trimming applies to a resend alone, so a URL of just spaces is skipped there but passes
        // the empty check on a first send.
        const QString url = forResend ? attachment.url.value_or(QString()).trimmed() : attachment.url.value_or(QString());
        if (attachment.uploadStatus != UploadStatus::success || url.isEmpty())
            continue;
        // An unknown size is written as JSON null, so the "size" key is present either way.
        QJsonObject extra{{QStringLiteral("name"), attachment.name},
                          {QStringLiteral("size"), attachment.size ? QJsonValue(*attachment.size) : QJsonValue()},
                          {QStringLiteral("type"), attachment.mimeType}};
        const bool svg = isSvgMediaSource(attachment.name, attachment.mimeType, attachment.localPath, attachment.url);
        const QString thumb = attachment.thumbUrl.value_or(QString());
        // SVG sources go without a thumbnail. A thumbnail that is set but empty is sent as an
        // empty string the first time and omitted on a resend.
        if (attachment.thumbUrl && !svg && !(forResend && thumb.isEmpty()))
            extra.insert(QStringLiteral("thumbUrl"), thumb);
        contents.append(QJsonObject{{QStringLiteral("type"), wireWord(attachment.type)},
                                    {QStringLiteral("url"), url},
                                    {QStringLiteral("text"), QString()},
                                    {QStringLiteral("extra"), extra}});
    }
    // No usable attachment gives nullopt rather than an empty array, so callers need to test the
    // optional and not its length.
    if (contents.isEmpty())
        return std::nullopt;
    return contents;
}

// Matches the local id, not the server id, and gives -1 when no message has it. The index goes
// stale as soon as m_messages gains or loses an earlier entry.
qsizetype ChatSessionNotifier::indexOf(const QString &localId) const
{
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i].id == localId)
            return i;
    }
    return -1;
}

// Walks back from the message to the nearest user message. With user, assistant, user, assistant
// and the id of entry 3, the search starts at 2 and returns that one. An unknown id gives -1, so
// the loop starts at -2, never runs, and the result is nullopt.
std::optional<ChatMessage> ChatSessionNotifier::questionBefore(const QString &localId) const
{
    for (qsizetype i = indexOf(localId) - 1; i >= 0; --i) {
        if (m_messages[i].role == MessageRole::user)
            return m_messages[i];
    }
    return std::nullopt;
}

// Gives nullopt in three cases: no active reply, a reply no longer in the list, or one the server
// has not given an id yet.
std::optional<QString> ChatSessionNotifier::activeAssistantServerMessageId() const
{
    if (!m_activeAssistantMessageId)
        return std::nullopt;
    const qsizetype index = indexOf(*m_activeAssistantMessageId);
    if (index < 0 || !m_messages[index].hasServerMessageId())
        return std::nullopt;
    return m_messages[index].serverMessageId();
}

// The id may be local or from the server. The first user message met from the end decides the
// answer, so an older question gives false even though it is in the list.
bool ChatSessionNotifier::isLatestUserMessage(const QString &id) const
{
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->role == MessageRole::user)
            return it->id == id || (it->hasServerMessageId() && it->serverMessageId() == id);
    }
    return false;
}

// Both marks are keyed by local id, so this goes with removing a message; otherwise entries for a
// message that is gone would stay behind.
void ChatSessionNotifier::forgetMessageMarks(const QString &localId)
{
    m_knowledgeSavedIds.remove(localId);
    m_feedback.remove(localId);
}

// Takes an edited question and the reply right after it out of the list before the new version is
// appended. An edit of any question but the latest leaves the list untouched.
void ChatSessionNotifier::removeEditedLatestQuery(const QString &id)
{
    if (!isLatestUserMessage(id))
        return;
    const auto found = std::find_if(m_messages.cbegin(), m_messages.cend(), [&id](const ChatMessage &m) {
        return m.id == id || (m.hasServerMessageId() && m.serverMessageId() == id);
    });
    if (found == m_messages.cend())
        return;
    const qsizetype index = found - m_messages.cbegin();
    patchState([this, index] {
        // The reply goes first because it has the higher index: with the question at 4 and the
        // reply at 5, removing 5 leaves 4 valid. A question with no assistant message right after
        // it is removed alone.
        if (index + 1 < m_messages.size() && m_messages[index + 1].role == MessageRole::assistant) {
            forgetMessageMarks(m_messages[index + 1].id);
            m_messages.removeAt(index + 1);
        }
        m_messages.removeAt(index);
    });
}

// Does nothing while another reply is being generated or without a chat service. The question and
// an empty reply are shown before the request starts, so a later failure has a message to appear
// in.
QCoro::Task<void> ChatSessionNotifier::sendMessage(QString text, ChatSendOptions options)
{
    if (m_isGenerating || !m_services.chat)
        co_return;
    const QString original = options.originalMessageId.value_or(QString());
    if (!original.isEmpty())
        removeEditedLatestQuery(original);
    // forceMode wins over deepThinking; with neither, the mode stays empty.
    const QString mode = !options.forceMode.isEmpty() ? options.forceMode
                                                      : (options.deepThinking ? QStringLiteral("Thinking") : QString());
    const QString channel = options.webSearch ? QStringLiteral("web") : QStringLiteral("auto");
    const QList<Attachment> attachments = options.attachments.value_or(QList<Attachment>());
    const std::optional<QJsonArray> contents = attachmentContents(attachments, false);

    ChatMessage question;
    question.id = newLocalId();
    question.text = text;
    question.role = MessageRole::user;
    question.createdAt = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs());
    question.attachments = attachments;
    ChatMessage placeholder;
    placeholder.id = newLocalId(QStringLiteral("ai_"));
    placeholder.role = MessageRole::assistant;
    placeholder.createdAt = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs());

    // Has to come before the patch below, which clears the stream manager and points the active
    // reply at the new placeholder.
    applyDeferredStreamUi(true);
    patchState([this, &question, &placeholder] {
        m_messages.append(question);
        m_messages.append(placeholder);
        m_isGenerating = true;
        m_isStopping = m_stopRequested = m_readReported = false;
        m_streamManager.clear();
        m_activeAssistantMessageId = placeholder.id;
        m_isRetryStream = m_streamHasContent = m_clearBlocksOnFirstContent = false;
        // Without a conversation id this is the first question of a new chat. The id arrives later
        // in a stream event, and the flag remembers until then that the host is owed a notice.
        if (!m_conversationId)
            m_firstReplyNoticePending = true;
    });
    m_host.onScrollToLatestAfterUserSend();

    // Checked after both messages are in the list, so the failure lands in the placeholder. No
    // request is made; the last argument arms the retry that onConnectivityStatusChanged starts
    // once the network is back.
    if (m_host.isConnectivityOffline()) {
        appendReplyFailure(QStringLiteral("Offline send"), ChatStreamFailureKind::transport, true);
        co_return;
    }
    ChatService::SendOptions send;
    send.mode = mode;
    send.knowledgeChannel = channel;
    if (!original.isEmpty())
        send.originalMessageId = original;
    subscribe(m_services.chat->sendMessage(contents, m_conversationId, m_selectedModelId, text, send));
}

// Replaces the subscription held so far and bumps m_replyRun, so that work begun for the previous
// reply can tell it has been superseded.
void ChatSessionNotifier::subscribe(ChatReplyStream stream)
{
    ++m_replyRun;
    // The stream may call back after the notifier has been destroyed. QPointer turns null at that
    // moment, which a captured raw this would not.
    QPointer<ChatSessionNotifier> self(this);
    m_streamSubscription = stream.listen({
        [self](const ChatStreamEvent &event) {
            if (self)
                self->handleStreamEvent(event);
        },
        [self](const QString &error) {
            if (self)
                self->handleStreamError(error);
        },
        [self] {
            if (self)
                self->handleStreamDone();
        },
    });
}

void ChatSessionNotifier::applyBlocks()
{
    m_streamManager.applyBlocks(m_activeAssistantMessageId, m_isGenerating, m_messages);
}

// The order of the checks matters: a requested stop comes before everything else, server ids are
// recorded before errors are handled, and loading or agentType events return before content is
// merged.
void ChatSessionNotifier::handleStreamEvent(const ChatStreamEvent &event)
{
    if (!mounted())
        return;
    // After a stop request, late content is ignored, and just an error, a finished event or a
    // cancellation completes the stop.
    if (m_stopRequested) {
        if (event.isError() || event.finished || event.failureKind == ChatStreamFailureKind::cancelled)
            finalizeStoppedGeneration();
        return;
    }
    ChatStreamManager::patchStreamServerIds(m_activeAssistantMessageId, event.messageId, m_messages,
                                            event.userMessageId);
    deleteOlderPairOnceReplied();
    if (event.isError()) {
        if (event.failureKind == ChatStreamFailureKind::cancelled)
            finalizeStoppedGeneration();
        else
            appendReplyFailure(event.text.toString(), event.failureKind.value_or(ChatStreamFailureKind::server));
        return;
    }
    if (event.isPing())
        return;
    // Read once, so the whole event is handled one way. Deferring holds back the rebuild request
    // and not the change itself: the fields are updated at once and m_deferredStreamUiPending
    // records that a redraw is owed.
    const bool deferred = m_host.shouldDeferStreamUiRebuild();
    const auto setField = [this, deferred](const std::function<void()> &change) {
        if (deferred) {
            change();
            m_deferredStreamUiPending = true;
        } else {
            setStateForStream(change, false);
        }
    };
    if (event.isLoading()) {
        setField([this, &event] { m_streamManager.loadingText = event.text.toString(); });
        return;
    }
    if (event.event == QLatin1String("agentType")) {
        setField([this, &event] { m_streamManager.agentType = event.text.toString(); });
        return;
    }
    // Does not return, unlike the two cases above, because the same event may also carry items.
    if (!event.conversationMode.value_or(QString()).isEmpty())
        setField([this, &event] { m_streamManager.conversationMode = event.conversationMode; });

    if (carriesContent(event)) {
        m_streamHasContent = true;
        // Blocks already held stay until the first event with real content, so the reply does not
        // go blank while waiting. The clear must come before the merge below, or it would wipe the
        // new items too.
        if (m_clearBlocksOnFirstContent) {
            m_streamManager.clear();
            m_clearBlocksOnFirstContent = false;
        }
    }
    // A progress event may bring bare text without items. Wrapping it in an item sends it through
    // the same merge as the rest.
    if (event.isProgress() && event.items.isEmpty()) {
        ChatContentItem progress;
        progress.subType = QStringLiteral("progress");
        progress.text = event.text.toString();
        m_streamManager.mergeContentItem(progress);
    }
    for (const ChatContentItem &item : event.items)
        m_streamManager.mergeContentItem(item);
    const bool follow = !event.items.isEmpty() || event.isProgress() || event.finished;
    // The reply message is rebuilt from the blocks once per redraw, not once per event: each
    // rebuild copies the reply's text, so per-event rebuilds would cost the square of its length.
    const auto adopt = [this, &event] {
        m_streamBlocksPending = true;
        const QString id = event.conversationId.value_or(QString());
        // A new chat gets its conversation id here. Events without an id leave the current one
        // alone.
        if (!id.isEmpty() && m_conversationId != id)
            m_conversationId = id;
    };
    if (deferred) {
        adopt();
        m_deferredStreamUiPending = true;
    } else {
        setStateForStream(adopt, follow);
    }
    if (!event.finished)
        return;
    // A retry that ends without content counts as a failure. This must be tested before finish,
    // which resets both flags.
    if (m_isRetryStream && !m_streamHasContent) {
        appendReplyFailure(QStringLiteral("Retry stream finished without content"), ChatStreamFailureKind::transport);
        return;
    }
    const auto finish = [this] {
        m_isGenerating = m_isRetryStream = m_streamHasContent = m_clearBlocksOnFirstContent = false;
        // Rebuilds the reply directly, so the last blocks do not wait for the next coalesced
        // redraw.
        applyBlocks();
    };
    if (deferred) {
        finish();
        m_deferredStreamUiPending = true;
    } else {
        patchState(finish, true);
    }
    reportActiveAssistantMessageRead(event.messageId);
    notifyFirstNewConversationReplyCompletedIfNeeded();
}

void ChatSessionNotifier::handleStreamError(const QString &error)
{
    if (!mounted())
        return;
    // Cancellation is recognised by the error text, ignoring case: "Request Cancelled" contains
    // "cancel" and ends as a stop, not as a failed reply.
    if (m_stopRequested || error.toLower().contains(QLatin1String("cancel"))) {
        finalizeStoppedGeneration();
        return;
    }
    // A drop while offline, or after the network hint was shown, is put down to the connection and
    // retried on reconnect; other errors wait for the user.
    appendReplyFailure(error, ChatStreamFailureKind::transport,
                       m_streamManager.hasSoftNetworkHint() || m_host.isConnectivityOffline());
}

void ChatSessionNotifier::handleStreamDone()
{
    if (!mounted())
        return;
    m_streamSubscription.reset();
    if (m_stopRequested) {
        finalizeStoppedGeneration();
        return;
    }
    // A stream that closes with nothing but error blocks, or no blocks, is a failure even though
    // no error was reported.
    if (!m_streamManager.hasNonErrorBlock()) {
        appendReplyFailure(QStringLiteral("Empty stream"), ChatStreamFailureKind::transport,
                           m_streamManager.hasSoftNetworkHint() || m_host.isConnectivityOffline());
        return;
    }
    const bool deferred = m_host.shouldDeferStreamUiRebuild();
    const auto finish = [this] {
        m_streamManager.removeErrorBlocks(true);
        applyBlocks();
        m_isGenerating = m_isRetryStream = m_streamHasContent = m_clearBlocksOnFirstContent = false;
    };
    if (deferred) {
        finish();
        m_deferredStreamUiPending = true;
    } else {
        patchState(finish, true);
    }
    // Repeats harmlessly after a finished event: m_readReported and m_firstReplyNoticePending keep
    // the host from being told twice.
    reportActiveAssistantMessageRead();
    notifyFirstNewConversationReplyCompletedIfNeeded();
}

// Ends generation and puts a failure block in the active reply. The strategy is worked out from
// the message as it stands before the patch changes it.
void ChatSessionNotifier::appendReplyFailure(const QString &text, ChatStreamFailureKind kind,
                                             bool scheduleAutoRetryOnReconnect)
{
    const qsizetype index = m_activeAssistantMessageId ? indexOf(*m_activeAssistantMessageId) : -1;
    const ChatReplyRetryStrategy strategy = chatReplyRetryStrategyFor(index >= 0 ? &m_messages[index] : nullptr, kind);
    // A reply keeps its first failure: the server's own error is what the user can act on, and
    // the "Stream closed before finish" or "Empty stream" that follows it says less and would
    // retry the wrong way. A soft network hint is no failure and is replaced.
    const bool keepFirst = m_streamManager.hasHardErrorBlock();
    qInfo().noquote() << "[Chat] reply failed:" << logName(kind) << (keepFirst ? QStringLiteral("(first failure kept)")
                                                                          : logName(strategy));
    // A failed reply cancels the queued deletion of the older question and reply it was to
    // replace.
    m_pendingOlderReplyDelete.reset();
    patchState([this, &text, strategy, scheduleAutoRetryOnReconnect, keepFirst] {
        m_isGenerating = false;
        m_streamManager.loadingText.reset();
        m_clearBlocksOnFirstContent = m_isRetryStream = m_streamHasContent = false;
        if (!keepFirst) {
            m_streamManager.removeErrorBlocks();
            m_streamManager.appendBlock(chatReplyFailureBlock(text, strategy));
        }
        // This can set the flag but never clear it, so a later failure passing false keeps a retry
        // armed earlier.
        if (scheduleAutoRetryOnReconnect)
            m_autoRetryOnReconnect = true;
        applyBlocks();
    });
    // With no reply in the list to hold the failure block, a toast is what tells the user.
    if (index < 0)
        toast(texts().chatReplyFailedTitle());
}

// Ends a stopped reply, keeping the content received so far and disarming the automatic retry. It
// can run twice for one stop, on the closing event and again when the stream closes, because
// m_stopRequested stays set.
void ChatSessionNotifier::finalizeStoppedGeneration()
{
    if (!mounted())
        return;
    m_pendingOlderReplyDelete.reset();
    patchState([this] {
        m_isGenerating = false;
        m_streamManager.loadingText.reset();
        m_isRetryStream = m_streamHasContent = m_clearBlocksOnFirstContent = m_autoRetryOnReconnect = false;
        m_streamManager.removeErrorBlocks();
        applyBlocks();
    });
}

void ChatSessionNotifier::showSoftNetworkFluctuationHint()
{
    if (!m_isGenerating || m_stopRequested)
        return;
    // A reply that already shows an error block gets no hint beside it; the retry is still armed.
    if (m_streamManager.hasErrorBlock()) {
        m_autoRetryOnReconnect = true;
        return;
    }
    patchState([this] {
        m_autoRetryOnReconnect = true;
        m_streamManager.appendBlock(chatSoftNetworkHint());
        applyBlocks();
    });
}

void ChatSessionNotifier::onConnectivityStatusChanged(NetworkConnectivityStatus previous,
                                                      NetworkConnectivityStatus next)
{
    (void)previous;
    if (!mounted())
        return;
    // Going offline matters only to a reply in progress, which is not failed here: the stream may
    // still recover or report its own error.
    if (next == NetworkConnectivityStatus::offline) {
        if (m_isGenerating)
            showSoftNetworkFluctuationHint();
        return;
    }
    if (next != NetworkConnectivityStatus::online)
        return;
    if (m_initialLoadFailedOffline && m_initialLoadFailed && m_conversationId) {
        m_initialLoadFailedOffline = false;
        retryInitialMessagesLoad();
    }
    if (m_autoRetryOnReconnect || m_streamManager.hasSoftNetworkHint()) {
        // Cleared before the retry starts, so that a failure during the retry can arm it again
        // without being overwritten.
        m_autoRetryOnReconnect = false;
        autoRetryAfterReconnect();
    }
}

// Reports a reply as read once per send. The id from the event is preferred, then the server id of
// the active message.
void ChatSessionNotifier::reportActiveAssistantMessageRead(const std::optional<QString> &preferredMessageId)
{
    if (m_readReported)
        return;
    QString id = preferredMessageId.value_or(QString()).trimmed();
    if (id.isEmpty())
        id = activeAssistantServerMessageId().value_or(QString());
    // Returns before m_readReported is set, so a finished event without an id leaves the report to
    // handleStreamDone.
    if (id.isEmpty())
        return;
    m_readReported = true;
    if (m_conversationId)
        m_host.onConversationRead(*m_conversationId);
    if (m_services.conversations)
        m_services.conversations->markMessageReadStatus(id);
}

void ChatSessionNotifier::notifyFirstNewConversationReplyCompletedIfNeeded()
{
    // The exchange reads and clears the flag in one step, so the notice is used up even when the
    // conversation id turns out blank.
    if (!std::exchange(m_firstReplyNoticePending, false))
        return;
    if (const QString id = m_conversationId.value_or(QString()).trimmed(); !id.isEmpty())
        m_host.onFirstNewConversationReplyCompleted(id);
}

} // namespace vexo
