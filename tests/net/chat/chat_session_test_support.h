/*
 * Gives the session tests a recording host and a fixture that builds a chat session on top of the
 * gateway fixture. The session reports to the host, which counts or stores what it is told and
 * answers from plain fields that a test sets. The first-page store reads the user and the offline
 * flag from that same host, so one change reaches both. The session borrows the chat service and
 * the host, so it is torn down before them.
 */
#pragma once

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "repository/local_data_cache.h"
#include "services/chat/chat_messages_first_page.h"
#include "services/chat/chat_session_notifier.h"
#include "tests/net/chat/chat_test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace vexo::test {

// The chat page as far as the session sees it: what it was asked to show and do.
class RecordingChatHost : public ChatSessionHost
{
public:
    bool isMounted() const override { return mounted; }
    // The argument is ignored: a redraw counts the same whatever kind of change asked for it.
    void notifySessionChanged(bool) override { ++rebuilds; }
    void showToast(const QString &text) override { toasts.append(text); }
    bool isConnectivityOffline() const override { return offline; }
    bool shouldDeferStreamUiRebuild() const override { return readingHistory; }
    S texts() const override { return S::of(facility); }
    std::optional<UserSession> session() const override
    {
        // An empty userId plays the signed-out user.
        if (userId.isEmpty())
            return std::nullopt;
        UserSession s;
        s.userId = userId;
        return s;
    }
    // Answers at once from the field, so no dialog has to be simulated.
    QCoro::Task<bool> confirmDeleteAssistant() override { co_return confirmDeletes; }
    // Keeps the latest call alone; an earlier edit is overwritten.
    void setEditContent(QList<Attachment> attachments, QString messageId, QString text) override
    {
        editAttachments = attachments;
        editMessageId = messageId;
        editText = text;
    }
    void onFirstNewConversationReplyCompleted(const QString &id) override { firstReplies.append(id); }
    void onConversationRead(const QString &id) override { readConversations.append(id); }
    void onConversationDeletedElsewhere(const QString &id) override { deletedElsewhere.append(id); }

    MessageFacility facility;
    bool mounted = true;
    // A plain flag: setting it sends no event, so tests of a reconnect also call
    // onConnectivityStatusChanged.
    bool offline = false;
    bool readingHistory = false;
    bool confirmDeletes = true;
    QString userId;
    int rebuilds = 0;
    QStringList toasts;
    QStringList firstReplies;
    QStringList readConversations;
    QStringList deletedElsewhere;
    QList<Attachment> editAttachments;
    QString editMessageId;
    QString editText;
};

// A chat page's session on the stand-in gateway, with its first pages cached in a private folder.
class ChatSessionFixture : public ChatGatewayFixture
{
protected:
    void SetUp() override
    {
        ChatGatewayFixture::SetUp();
        // The base set-up has signed the user in by now. The host keeps its own copy, which a test
        // can change without touching the gateway's user.
        host.userId = userId;
        CachedDataContext context;
        context.cache = &cache;
        // Read at the time of the call, so a test can change the user or go offline after the
        // set-up.
        context.userId = [this] { return host.userId; };
        context.isOffline = [this] { return host.offline; };
        firstPages = std::make_shared<ChatMessagesFirstPages>(context, conversations);
        ChatSessionNotifier::Services services;
        services.chat = chat.get();
        services.conversations = conversations;
        services.firstPages = firstPages;
        session = std::make_unique<ChatSessionNotifier>(services, host, clock);
    }
    void TearDown() override
    {
        // The session goes first because it holds a plain pointer to the chat service, which the
        // base class destroys.
        session.reset();
        firstPages.reset();
        ChatGatewayFixture::TearDown();
    }

    [[nodiscard]] ChatSessionState state() const { return session->state(); }
    // The list must not be empty. The message is a copy, so it does not follow later changes of
    // the stream.
    [[nodiscard]] ChatMessage lastMessage() const { return session->state().messages.back(); }
    // Returns at once when nothing is being generated, and false when the time runs out.
    bool settled(int timeoutMs = 10000)
    {
        return waitUntil([this] { return !session->state().isGenerating; }, timeoutMs);
    }
    // Waits for the send itself, not for the reply; use settled() for that.
    void send(const QString &text, ChatSendOptions options = {})
    {
        run(session->sendMessage(text, options));
    }
    [[nodiscard]] static std::optional<ChatContentBlock> failureOf(const ChatMessage &message)
    {
        for (const ChatContentBlock &block : message.blocks) {
            if (block.isError())
                return block;
        }
        return std::nullopt;
    }
    // Empty both when the reply has no failure and when its failure names no strategy.
    [[nodiscard]] static QString strategyOf(const ChatMessage &message)
    {
        const auto failure = failureOf(message);
        return failure ? failure->extraValue(QLatin1String("retryStrategy")).toString() : QString();
    }

    // Has to stay above the cache, which is constructed from its path: members are initialised in
    // the order of declaration.
    QTemporaryDir cacheDir;
    LocalDataCache cache{cacheDir.path()};
    RecordingChatHost host;
    std::shared_ptr<ChatMessagesFirstPages> firstPages;
    std::unique_ptr<ChatSessionNotifier> session;
};

} // namespace vexo::test
