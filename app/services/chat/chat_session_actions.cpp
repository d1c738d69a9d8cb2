// Stop, retry, regenerate and the actions on a sent message.
#include "services/chat/chat_session_notifier.h"

#include "common/clock.h"
#include "generated/l10n.h"
#include "models/chat_user_message_content.h"
#include "network/http_json.h"
#include "services/chat/chat_model_texts.h"
#include "services/chat/chat_reply_failure.h"
#include "services/chat/chat_service.h"

#include <QDebug>
#include <QJsonObject>

namespace vexo {

// Stops the reader only when it is reading this very message, so acting on one reply leaves the
// reading of another alone. With no reader, or a silent one whose readingMessageId() is none,
// nothing is awaited. localId is a reference and is last read before the suspension, so the
// caller's string is not needed while the coroutine waits.
QCoro::Task<void> ChatSessionNotifier::stopReadingIf(const QString &localId)
{
    ChatReadAloud *reader = m_services.readAloud;
    if (reader && reader->readingMessageId() == localId)
        co_await reader->stop();
}

// First step shared by both ways of regenerating: silence the reply that is about to be replaced,
// then announce the work. False means the notifier or its page went away while the reader was
// stopping, and the caller must return without touching a member.
QCoro::Task<bool> ChatSessionNotifier::prepareRegenerate(QString localId, bool showProgressToast)
{
    QPointer<ChatSessionNotifier> self(this);
    co_await stopReadingIf(localId);
    // self is tested first because mounted() is a member call, and the notifier may have been
    // destroyed during the await.
    if (!self || !mounted())
        co_return false;
    if (showProgressToast)
        toast(texts().chatRegenerating());
    co_return true;
}

// Returns true only when the reply was really stopped. The server is asked first and the local
// stream keeps running until it agrees, so a refused stop leaves the reply streaming. False covers
// nothing to stop, a stop already under way, a refusal, and a reply that was left during the wait.
QCoro::Task<bool> ChatSessionNotifier::stopConversation()
{
    // m_isStopping goes up below before anything is awaited, so a second tap during the request
    // ends here.
    if (m_isStopping || !m_isGenerating)
        co_return false;
    QPointer<ChatSessionNotifier> self(this);
    patchState([this] { m_isStopping = true; });
    const QString conversation = m_conversationId.value_or(QString());
    const std::optional<QString> serverId = activeAssistantServerMessageId();
    // Without a conversation id, a server id for the reply or a chat service, there is nothing to
    // ask the server about. A question stopped before the server has named its reply takes this
    // path: it is ended locally and counts as stopped.
    if (conversation.isEmpty() || !serverId || !m_services.chat) {
        m_stopRequested = true;
        cancelStream();
        finalizeStoppedGeneration();
        patchState([this] { m_isStopping = false; });
        co_return true;
    }
    m_stopRequested = true;
    // cancelStream() raises m_replyRun, so comparing it after the await shows whether the reply
    // was ended by someone else. If it is 4 here and selectConversation() runs meanwhile, it is at
    // least 5 when the answer comes, and the answer is ignored.
    const quint64 run = m_replyRun;
    const ChatStopAnswer envelope = co_await m_services.chat->stopGeneration(conversation, *serverId);
    if (!self)
        co_return false;
    if (!mounted()) {
        // With no page left to redraw, the flag is lowered directly instead of through
        // patchState().
        m_isStopping = false;
        co_return false;
    }
    // The reply was left meanwhile (another conversation, a new chat, a retry): whatever follows
    // now is not what this stop was for, and whoever left it reset the flags.
    if (run != m_replyRun)
        co_return false;
    if (isApiSuccess(envelope.resCode)) {
        // Besides ending the stream, this drops m_pendingOlderReplyDelete. Stopping a regenerated
        // reply before the deletion has begun therefore keeps the old pair.
        cancelStream();
        finalizeStoppedGeneration();
        patchState([this] { m_isStopping = false; });
        co_return true;
    }
    // The stream is still running after a refusal, so it must not stay marked as one the reader
    // stopped. The server's own message is preferred, and the general text is used when that is
    // blank.
    m_stopRequested = false;
    const QString message = envelope.resMessage.trimmed();
    toast(message.isEmpty() ? texts().chatStopFailed() : message);
    patchState([this] { m_isStopping = false; });
    co_return false;
}

// Runs a reply again in place: it keeps its local id and its position, while its error blocks and
// the stream state are renewed. The failure block suggests a strategy, which is then corrected to
// one that the known server ids allow.
QCoro::Task<void> ChatSessionNotifier::retryFailedAssistantMessage(ChatMessage message)
{
    if (!m_services.chat)
        co_return;
    // The reply to retry may still count as streaming, as when autoRetryAfterReconnect() passes
    // the active one. Its stream is closed and it is turned into a failed reply first; otherwise
    // the check for a running generation below would reject it.
    if (m_isGenerating && m_activeAssistantMessageId == message.id) {
        if (m_streamSubscription)
            m_streamSubscription->cancel();
        m_streamSubscription.reset();
        m_services.chat->cancel();
        if (!mounted())
            co_return;
        patchState([this, &message] {
            m_isGenerating = false;
            m_streamManager.removeErrorBlocks(true);
            // The strategy is read further down from the first hard error, so one is added if the
            // stream left none. It asks for recover when the reply has a server id and for resend
            // when it has not.
            if (!m_streamManager.hasHardErrorBlock()) {
                m_streamManager.appendBlock(chatReplyFailureBlock(
                    QString(), message.hasServerMessageId() ? ChatReplyRetryStrategy::recover
                                                            : ChatReplyRetryStrategy::resend));
            }
            applyBlocks();
        });
    }
    // The reply being retried was dealt with above, so a generation still running here belongs to
    // another one. Only one reply is streamed at a time.
    if (m_isGenerating) {
        toast(texts().chatGenerationInProgress());
        co_return;
    }
    const qsizetype index = indexOf(message.id);
    if (index < 0)
        co_return;
    // The stored message is used from here on because the caller's copy may be older and lack
    // blocks or a server id that arrived since.
    const ChatMessage reply = m_messages[index];
    const std::optional<ChatMessage> question = questionBefore(reply.id);
    // Every strategy is tied to the question, and resend needs its text, so a reply whose question
    // is missing or blank is not retried, even if that question has attachments.
    if (!question || question->text.trimmed().isEmpty()) {
        toast(texts().chatMissingParams());
        co_return;
    }
    const auto firstHard = [](const QList<ChatContentBlock> &blocks) -> std::optional<ChatContentBlock> {
        for (const ChatContentBlock &block : blocks) {
            if (block.isHardError())
                return block;
        }
        return std::nullopt;
    };
    // The message in the list is asked first. The stream manager is the second source, for a
    // failure that has not reached the list.
    std::optional<ChatContentBlock> failure = firstHard(reply.blocks);
    if (!failure)
        failure = firstHard(m_streamManager.blocks());
    std::optional<ChatReplyRetryStrategy> strategy;
    if (failure)
        strategy = retryStrategyFromName(failure->extraValue(QLatin1String("retryStrategy")).toString());
    // When no strategy can be read from a failure, a reply the server knows is rechatted, and one
    // it does not know has its question sent again.
    if (!strategy)
        strategy = reply.hasServerMessageId() ? ChatReplyRetryStrategy::rechat : ChatReplyRetryStrategy::resend;
    // This overrides the failure block. A block that names recover on a reply without a server id
    // still ends as resend.
    if (!reply.hasServerMessageId())
        strategy = ChatReplyRetryStrategy::resend;
    // recover() is addressed by the question's server id, not the reply's. If the reply has one
    // and the question has none, recover becomes resend.
    if (strategy == ChatReplyRetryStrategy::recover && !question->hasServerMessageId())
        strategy = ChatReplyRetryStrategy::resend;

    // For the active reply the stream manager can be ahead of the list, so its blocks are taken.
    // Only the errors are removed, which keeps the partial answer in view while the retry starts.
    QList<ChatContentBlock> kept = m_activeAssistantMessageId == reply.id ? m_streamManager.blocks() : reply.blocks;
    kept.removeIf([](const ChatContentBlock &block) { return block.isError(); });
    toast(texts().chatRegenerating());
    const QString thinking = texts().chatThinking();
    patchState([this, &reply, &kept, &thinking, strategy] {
        m_isGenerating = true;
        m_isStopping = m_stopRequested = m_readReported = m_autoRetryOnReconnect = false;
        m_activeAssistantMessageId = reply.id;
        m_streamManager.setBlocks(kept);
        m_streamManager.loadingText = thinking;
        // recover carries on with the kept blocks, so they must survive the first content. resend
        // and rechat bring a whole new answer, and the old blocks are marked to go when it begins.
        m_clearBlocksOnFirstContent = strategy != ChatReplyRetryStrategy::recover;
        m_isRetryStream = true;
        m_streamHasContent = false;
        applyBlocks();
    });
    qInfo().noquote() << "[Chat] retrying reply with" << logName(*strategy);
    switch (*strategy) {
    case ChatReplyRetryStrategy::resend:
        // This goes to the chat service directly and not through this class's sendMessage(),
        // because the question is already in the list.
        subscribe(m_services.chat->sendMessage(attachmentContents(question->attachments, true), m_conversationId,
                                               m_selectedModelId, question->text));
        break;
    case ChatReplyRetryStrategy::recover:
        subscribe(m_services.chat->recover(question->serverMessageId()));
        break;
    case ChatReplyRetryStrategy::rechat: {
        const QString conversation = m_conversationId.value_or(QString()).trimmed();
        // The reply is already marked as generating at this point, so the missing id is reported
        // as a failure of that reply. A toast and a plain return, as used earlier, would leave the
        // state switched on.
        if (conversation.isEmpty()) {
            appendReplyFailure(QStringLiteral("Missing conversationId"), ChatStreamFailureKind::parse);
            co_return;
        }
        subscribe(m_services.chat->rechat(conversation, reply.serverMessageId(),
                                          m_streamManager.conversationMode.value_or(QString()), m_selectedModelId));
        break;
    }
    }
}

// Asks for another answer in one of two ways. The last reply, or one without a usable question, is
// rechatted. For an earlier reply the question is sent again at the end of the list and the old
// pair is removed later. Of four messages, the reply at index 3 is rechatted, while the one at
// index 1 has its question resent.
QCoro::Task<void> ChatSessionNotifier::regenerateAssistantMessage(ChatMessage message, bool showProgressToast)
{
    if (m_isGenerating) {
        toast(texts().chatGenerationInProgress());
        co_return;
    }
    const QString conversation = m_conversationId.value_or(QString()).trimmed();
    if (conversation.isEmpty() || !message.hasServerMessageId()) {
        toast(texts().chatMissingParams());
        co_return;
    }
    const qsizetype index = indexOf(message.id);
    if (index < 0)
        co_return;
    const ChatMessage reply = m_messages[index];
    const std::optional<ChatMessage> question = questionBefore(reply.id);
    const UserMessageContent content = question ? UserMessageContent::fromMessage(*question) : UserMessageContent();
    if (index == m_messages.size() - 1 || !question || content.isEmpty()) {
        co_await runRechatRegenerate(reply, showProgressToast);
        co_return;
    }
    // Deleting the old pair takes both server ids and the conversation service. The reply's id was
    // checked above; the rest is checked here, before a new question goes out that would leave a
    // duplicate.
    if (!question->hasServerMessageId() || !m_services.conversations) {
        toast(texts().chatMissingParams());
        co_return;
    }
    QPointer<ChatSessionNotifier> self(this);
    if (!co_await prepareRegenerate(reply.id, showProgressToast) || !self)
        co_return;
    const QList<Attachment> attachments = content.editableAttachments(texts().msgAttachmentFallback());
    ChatSendOptions options;
    if (!attachments.isEmpty())
        options.attachments = attachments;
    // The old pair is deleted only once the new reply has its server id, so a failed send
    // leaves the conversation as it was.
    QCoro::Task<void> sending = sendMessage(content.editableText(), options);
    co_await sending;
    // If no reply is being generated after the send, it did not get under way. No deletion is
    // recorded and the old pair stays.
    if (!self || !m_isGenerating || !m_activeAssistantMessageId)
        co_return;
    // Local ids find the pair in the list, server ids name it to the service. The active message
    // is now the new reply, whose id is kept so that deletion can wait for it.
    m_pendingOlderReplyDelete = PendingOlderReplyDelete{
        conversation, question->id, reply.id, {question->serverMessageId(), reply.serverMessageId()},
        *m_activeAssistantMessageId};
    deleteOlderPairOnceReplied();
}

// Can be called at any time: without a record it does nothing, and while the new reply has no
// server id it leaves the record for a later call.
void ChatSessionNotifier::deleteOlderPairOnceReplied()
{
    if (!m_pendingOlderReplyDelete || !m_services.conversations)
        return;
    const qsizetype index = indexOf(m_pendingOlderReplyDelete->newReplyLocalId);
    // The new reply has left the list, so nothing would replace the old pair. The record is
    // dropped and the pair stays.
    if (index < 0) {
        m_pendingOlderReplyDelete.reset();
        return;
    }
    if (!m_messages[index].hasServerMessageId())
        return;
    // The record is taken out before the request starts, so another call during the wait cannot
    // delete the pair twice. From here on cancelStream() no longer prevents the deletion either.
    const PendingOlderReplyDelete pending = *std::exchange(m_pendingOlderReplyDelete, std::nullopt);
    QPointer<ChatSessionNotifier> self(this);
    // The closure is a temporary that is gone after this statement, while its coroutine may still
    // be waiting, so it captures nothing. Parameters are copied into the coroutine and live as
    // long as it does. The shared pointer keeps the service alive, and the QPointer tells whether
    // the notifier still exists.
    [](QPointer<ChatSessionNotifier> self, std::shared_ptr<ConversationService> service,
       PendingOlderReplyDelete pending) -> QCoro::Task<void> {
        QCoro::Task<bool> deleting = service->deleteConversationMessages(pending.conversationId, QString(),
                                                                         pending.serverIds);
        const bool deleted = co_await deleting;
        if (!self || !self->mounted())
            co_return;
        if (!deleted) {
            qWarning().noquote() << "[Chat] the regenerated pair's old copy stays: delete failed";
            self->toast(self->texts().chatRegenerateFailed());
            co_return;
        }
        self->patchState([&self, &pending] {
            // Each position is looked up just before its removal, because the list may have
            // changed during the request and the first removal can shift the second. An id that is
            // no longer there is skipped.
            for (const QString &id : {pending.replyLocalId, pending.questionLocalId}) {
                const qsizetype at = self->indexOf(id);
                if (at >= 0)
                    self->m_messages.removeAt(at);
            }
            self->forgetMessageMarks(pending.replyLocalId);
        });
    }(self, m_services.conversations, pending);
}

// Removes the old reply from the list, puts an empty one at the end and has the server answer
// again. All checks that can refuse come before the list changes; from then on a failure is shown
// in the new reply.
QCoro::Task<void> ChatSessionNotifier::runRechatRegenerate(ChatMessage message, bool showProgressToast)
{
    const QString conversation = m_conversationId.value_or(QString()).trimmed();
    if (conversation.isEmpty() || !message.hasServerMessageId() || !m_services.chat) {
        toast(texts().chatMissingParams());
        co_return;
    }
    QPointer<ChatSessionNotifier> self(this);
    if (!co_await prepareRegenerate(message.id, showProgressToast) || !self)
        co_return;
    // Held-back stream changes are applied now, while the stream manager still has its blocks. The
    // clear() below would lose them.
    applyDeferredStreamUi(true);
    ChatMessage placeholder;
    placeholder.id = newLocalId(QStringLiteral("ai_"));
    // The new entry gets its own local id but keeps the server id of the reply it replaces, the
    // same id that is passed to rechat().
    placeholder.messageId = message.serverMessageId();
    placeholder.role = MessageRole::assistant;
    placeholder.createdAt = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs());
    const QString thinking = texts().chatThinking();
    patchState([this, &message, &placeholder, &thinking] {
        const qsizetype at = indexOf(message.id);
        if (at >= 0)
            m_messages.removeAt(at);
        forgetMessageMarks(message.id);
        m_messages.append(placeholder);
        m_isGenerating = true;
        m_isStopping = m_stopRequested = m_readReported = m_autoRetryOnReconnect = false;
        m_streamManager.clear();
        m_streamManager.loadingText = thinking;
        m_activeAssistantMessageId = placeholder.id;
        m_isRetryStream = true;
        m_streamHasContent = false;
        m_clearBlocksOnFirstContent = true;
    });
    m_host.onScrollToLatestAfterUserSend();
    // Being offline is checked only once the new reply is in the list and active, so that the
    // failure has a message to appear in.
    if (m_host.isConnectivityOffline()) {
        appendReplyFailure(QStringLiteral("Offline rechat"), ChatStreamFailureKind::transport, true);
        co_return;
    }
    subscribe(m_services.chat->rechat(conversation, message.serverMessageId(),
                                      m_streamManager.conversationMode.value_or(QString()), m_selectedModelId));
}

// Hands a sent question back to the composer and leaves the list as it is. If its answer is still
// being generated, that is stopped first. An earlier question can be edited while a later reply is
// running.
QCoro::Task<void> ChatSessionNotifier::editUserMessage(ChatMessage message)
{
    if (UserMessageContent::fromMessage(message).isEmpty())
        co_return;
    ChatMessage current = message;
    if (m_isGenerating && isLatestUserMessage(message.id)) {
        QPointer<ChatSessionNotifier> self(this);
        co_await stopConversation();
        if (!self || !mounted())
            co_return;
        // The message is read again after the wait: it may have gained its server id meanwhile,
        // which the edit needs, or have left the list, which ends the edit.
        const qsizetype index = indexOf(message.id);
        if (index < 0)
            co_return;
        current = m_messages[index];
    }
    if (!current.hasServerMessageId()) {
        toast(texts().chatMissingParams());
        co_return;
    }
    const UserMessageContent content = UserMessageContent::fromMessage(current);
    m_host.setEditContent(content.editableAttachments(texts().msgAttachmentFallback()), current.serverMessageId(),
                          content.editableText());
}

// The server deletes first and the list follows only on success, so a failed request leaves the
// message in view. Only this message is removed, not the reply to it.
QCoro::Task<void> ChatSessionNotifier::deleteUserMessage(ChatMessage message)
{
    const QString conversation = m_conversationId.value_or(QString());
    if (conversation.isEmpty() || !message.hasServerMessageId() || !m_services.conversations) {
        toast(texts().chatMissingParams());
        co_return;
    }
    QPointer<ChatSessionNotifier> self(this);
    QCoro::Task<bool> deleting =
        m_services.conversations->deleteConversationMessages(conversation, message.serverMessageId());
    const bool deleted = co_await deleting;
    if (!self || !mounted())
        co_return;
    if (!deleted) {
        toast(texts().chatDeleteFailed());
        co_return;
    }
    patchState([this, &message] {
        const qsizetype at = indexOf(message.id);
        if (at >= 0)
            m_messages.removeAt(at);
    });
    toast(texts().chatDeleted());
}

// Differs from deleting a question in that the reader must confirm, the reading aloud is stopped
// and the marks kept for the reply are forgotten.
QCoro::Task<void> ChatSessionNotifier::deleteAssistantMessage(ChatMessage message)
{
    const QString conversation = m_conversationId.value_or(QString());
    if (conversation.isEmpty() || !message.hasServerMessageId()) {
        toast(texts().chatMissingParams());
        co_return;
    }
    QPointer<ChatSessionNotifier> self(this);
    const bool confirmed = co_await m_host.confirmDeleteAssistant();
    if (!self || !confirmed || !m_services.conversations)
        co_return;
    QCoro::Task<bool> deleting =
        m_services.conversations->deleteConversationMessages(conversation, message.serverMessageId());
    const bool deleted = co_await deleting;
    if (!self || !mounted())
        co_return;
    if (!deleted) {
        toast(texts().chatDeleteFailed());
        co_return;
    }
    // The reading stops only after the server has deleted the reply, so a failed deletion does not
    // interrupt it. This is one more wait, which is why the notifier and page are checked again.
    co_await stopReadingIf(message.id);
    if (!self || !mounted())
        co_return;
    patchState([this, &message] {
        const qsizetype at = indexOf(message.id);
        if (at >= 0)
            m_messages.removeAt(at);
        forgetMessageMarks(message.id);
    });
    toast(texts().chatDeleted());
}

// The new mark is shown at once and taken back if the server does not accept it. The absence of an
// entry means none, so none is stored by removing the entry.
QCoro::Task<void> ChatSessionNotifier::submitAssistantFeedback(ChatMessage message, AssistantMessageFeedback feedback)
{
    const AssistantMessageFeedback previous = m_feedback.value(message.id, AssistantMessageFeedback::none);
    const auto store = [this, &message](AssistantMessageFeedback value) {
        if (value == AssistantMessageFeedback::none)
            m_feedback.remove(message.id);
        else
            m_feedback.insert(message.id, value);
    };
    patchState([&store, feedback] { store(feedback); });
    const QString contentId = resolveMessageFeedbackContentId(message.blocks).value_or(QString());
    const QString conversation = m_conversationId.value_or(QString()).trimmed();
    bool ok = false;
    QPointer<ChatSessionNotifier> self(this);
    // A missing id or service leaves ok false, and the mark is rolled back just as after a refused
    // request.
    if (!conversation.isEmpty() && message.hasServerMessageId() && !contentId.isEmpty() && m_services.conversations) {
        QCoro::Task<bool> submitting = m_services.conversations->submitMessageFeedback(
            contentId, conversation, message.serverMessageId(), wireName(feedback));
        ok = co_await submitting;
    }
    if (!self || !mounted())
        co_return;
    if (ok) {
        toast(feedback == AssistantMessageFeedback::none ? texts().chatFeedbackCancelled()
                                                          : texts().chatFeedbackSuccess());
        co_return;
    }
    // Restores what was there before the tap. For a reply that had no mark, previous is none and
    // the entry just added is removed.
    patchState([this, &message, previous] {
        if (previous == AssistantMessageFeedback::none)
            m_feedback.remove(message.id);
        else
            m_feedback.insert(message.id, previous);
    });
    toast(texts().chatFeedbackFailed());
}

// Reports failure through the result and shows no toast, leaving the message to the caller.
QCoro::Task<MessageShareCreateResult> ChatSessionNotifier::createAssistantShareLink(ChatMessage message)
{
    if (!m_services.conversations || !message.hasServerMessageId()) {
        MessageShareCreateResult failed;
        failed.errorMessage = texts().chatShareLinkCreateFailed();
        co_return failed;
    }
    const QStringList ids{message.serverMessageId()};
    co_return co_await m_services.conversations->createMessageShare(ids);
}

void ChatSessionNotifier::setKnowledgeSaved(QString id, bool saved)
{
    patchState([this, &id, saved] {
        if (saved)
            m_knowledgeSavedIds.insert(id);
        else
            m_knowledgeSavedIds.remove(id);
    });
}

// Submits one entry of a card. What is being confirmed follows from the card's own status: a
// pending update, a pending deletion, or otherwise a creation. True means the server accepted it,
// whatever becomes of the refresh afterwards.
QCoro::Task<bool> ChatSessionNotifier::confirmScheduleCard(ChatMessage message, ChatContentBlock block,
                                                          ChatScheduleCardItem item)
{
    const QString conversation = m_conversationId.value_or(QString()).trimmed();
    const QString serverId = message.serverMessageId();
    const QString contentId = block.contentId().value_or(QString());
    const QString scheduleId = item.scheduleId.trimmed();
    const QString ruleId = item.scheduleRuleId.trimmed();
    ChatScheduleCardActions *cards = m_services.scheduleCards;
    if (conversation.isEmpty() || serverId.isEmpty() || contentId.isEmpty() || scheduleId.isEmpty() || ruleId.isEmpty()
        || !cards) {
        toast(texts().chatMissingParams());
        co_return false;
    }
    const std::optional<ChatScheduleCardData> card =
        ChatScheduleCardData::tryParse(block.text, block.extra ? QCborValue(*block.extra) : QCborValue());
    // A block that cannot be parsed as a card is submitted as notCreated, and success is then
    // announced as a creation.
    const ChatScheduleCardStatus status = card ? card->status : ChatScheduleCardStatus::notCreated;
    QPointer<ChatSessionNotifier> self(this);
    const QStringList scheduleIds{scheduleId};
    const QStringList ruleIds{ruleId};
    const ChatScheduleCardActionResult result =
        co_await cards->submitCardAction(contentId, conversation, scheduleIds, serverId, ruleIds, status);
    if (!self || !mounted())
        co_return false;
    if (!result.success) {
        toast(scheduleCardFailureMessage(texts(), status));
        co_return false;
    }
    // Only updates and deletions are passed on to the device calendar here; a creation is not.
    if (status == ChatScheduleCardStatus::pendingUpdate)
        cards->operateSystemCalendar(result.changedCalendarEvents, ChatScheduleCardActions::CalendarMode::update);
    else if (status == ChatScheduleCardStatus::pendingDelete)
        cards->operateSystemCalendar(result.changedCalendarEvents, ChatScheduleCardActions::CalendarMode::remove);
    toast(status == ChatScheduleCardStatus::pendingUpdate   ? texts().chatScheduleUpdated()
          : status == ChatScheduleCardStatus::pendingDelete ? texts().chatScheduleDeleted()
                                                            : texts().chatScheduleCreated());
    // The card on screen takes its new status from the server's copy and not from a local guess.
    // No member is used after this wait, so no further check of self is needed.
    co_await refreshChatCardContent(contentId, serverId);
    co_return true;
}

// Replaces one card inside a message and leaves its other blocks alone. If the fetch fails, or the
// message or card is not found, the old card stays and nothing is reported.
QCoro::Task<void> ChatSessionNotifier::refreshChatCardContent(QString contentId, QString serverMessageId)
{
    if (!m_services.conversations)
        co_return;
    QPointer<ChatSessionNotifier> self(this);
    const std::optional<ChatMessage> fresh = co_await m_services.conversations->fetchMessageInfo(serverMessageId);
    if (!self || !mounted() || !fresh)
        co_return;
    // The search comes after the fetch because an iterator taken earlier would not survive changes
    // to the list made during the wait.
    const auto local = std::find_if(m_messages.begin(), m_messages.end(), [&serverMessageId](const ChatMessage &m) {
        return m.serverMessageId() == serverMessageId || m.id == serverMessageId;
    });
    if (local == m_messages.end())
        co_return;
    const auto isTheCard = [&contentId](const ChatContentBlock &b) { return b.isCard() && b.contentId() == contentId; };
    const auto freshCard = std::find_if(fresh->blocks.cbegin(), fresh->blocks.cend(), isTheCard);
    if (freshCard == fresh->blocks.cend())
        co_return;
    const qsizetype index = local - m_messages.begin();
    patchState([this, index, &isTheCard, &freshCard] {
        QList<ChatContentBlock> blocks = m_messages[index].blocks;
        for (ChatContentBlock &block : blocks) {
            if (isTheCard(block))
                block = *freshCard;
        }
        m_messages[index] = m_messages[index].copyWith({.blocks = blocks});
    });
}

// Restarts at most one reply: the active one if it is unfinished or failed, otherwise the newest
// reply with a hard error. With hard errors in the replies at index 1 and 5, only the one at 5 is
// retried.
QCoro::Task<void> ChatSessionNotifier::autoRetryAfterReconnect()
{
    if (!mounted() || !m_services.chat)
        co_return;
    if (m_activeAssistantMessageId) {
        const qsizetype index = indexOf(*m_activeAssistantMessageId);
        if (index >= 0) {
            const ChatMessage active = m_messages[index];
            const bool failed = std::any_of(active.blocks.cbegin(), active.blocks.cend(),
                                            [](const ChatContentBlock &b) { return b.isError(); });
            // A reply still marked as generating counts too, even without an error, since its
            // stream may have been cut off with the connection.
            if (m_isGenerating || m_streamManager.hasErrorBlock() || failed) {
                co_await retryFailedAssistantMessage(active);
                co_return;
            }
        }
    }
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->role != MessageRole::assistant)
            continue;
        if (std::any_of(it->blocks.cbegin(), it->blocks.cend(), [](const ChatContentBlock &b) { return b.isHardError(); })) {
            // The message is copied into the parameter, so the iterator is not needed once the
            // retry begins to change the list.
            co_await retryFailedAssistantMessage(*it);
            co_return;
        }
    }
}

} // namespace vexo
