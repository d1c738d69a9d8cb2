#pragma once

#include "services/chat/chat_session_host.h"
#include "services/chat/chat_stream_manager.h"
#include "services/chat/conversation_service.h"
#include "services/core/connectivity_monitor.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace vexo {

class ChatMessagesFirstPages;
class ChatReplyStream;
class ChatReplySubscription;
class ChatService;
class Clock;

// Named arguments of a send.
struct ChatSendOptions
{
    std::optional<QList<Attachment>> attachments;
    bool deepThinking = false;
    QString forceMode;
    std::optional<QString> originalMessageId;
    bool webSearch = false;
};

// The state holder of one chat page: its messages, the active conversation, history paging, the
// reply being streamed, the models on offer and every action on a reply. Every change runs
// through one mutation step that asks the host to rebuild; while a reply streams, rebuild requests
// are coalesced so the page redraws at most once per kStreamRedrawIntervalMs. UI thread only.
class ChatSessionNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int kStreamRedrawIntervalMs = 50;

    struct Services
    {
        ChatService *chat = nullptr;
        std::shared_ptr<ConversationService> conversations;
        ChatScheduleCardActions *scheduleCards = nullptr;
        ChatReadAloud *readAloud = nullptr;
        // Shared: the window's container lets go of its first pages when the signed-in user changes (a
        // sign-out among them), possibly while a load here waits on them.
        std::shared_ptr<ChatMessagesFirstPages> firstPages;
        // The model catalogue now, and a silent refresh of it (both may be empty).
        std::function<std::optional<ChatModelCatalog>()> currentCatalog;
        std::function<QCoro::Task<void>()> refreshCatalog;
    };

    // The host and the clock must outlive the notifier.
    ChatSessionNotifier(Services services, ChatSessionHost &host, Clock &clock, QObject *parent = nullptr);
    ~ChatSessionNotifier() override;

    [[nodiscard]] ChatSessionState state() const;
    [[nodiscard]] std::optional<QString> conversationId() const { return m_conversationId; }

    void initialize(std::optional<QString> conversationId);
    void startNewChat();
    void selectConversation(QString conversationId);
    void tryLoadOlderMessages();
    QCoro::Task<void> retryInitialMessagesLoad();
    QCoro::Task<void> silentRefreshMessagesForAiReply(QString conversationId);
    QCoro::Task<void> loadModels();
    void applyModelCatalog(const std::optional<ChatModelCatalog> &catalog);
    void setSelectedModelId(QString id);
    void syncPreferredModelFromSettings(QString id);
    void applyDeferredStreamUi(bool force);
    void dispose();

    // The composer's send; completes once the request is started.
    QCoro::Task<void> sendMessage(QString text, ChatSendOptions options);
    void onConnectivityStatusChanged(NetworkConnectivityStatus previous, NetworkConnectivityStatus next);

    QCoro::Task<bool> stopConversation();
    QCoro::Task<void> retryFailedAssistantMessage(ChatMessage message);
    QCoro::Task<void> regenerateAssistantMessage(ChatMessage message, bool showProgressToast = true);
    QCoro::Task<void> editUserMessage(ChatMessage message);
    QCoro::Task<void> deleteUserMessage(ChatMessage message);
    QCoro::Task<void> deleteAssistantMessage(ChatMessage message);
    QCoro::Task<void> submitAssistantFeedback(ChatMessage message, AssistantMessageFeedback feedback);
    QCoro::Task<MessageShareCreateResult> createAssistantShareLink(ChatMessage message);
    void setKnowledgeSaved(QString id, bool saved);
    QCoro::Task<bool> confirmScheduleCard(ChatMessage message, ChatContentBlock block, ChatScheduleCardItem item);

    // The model of a conversation among the options: that one when unlocked, else the first
    // unlocked one, else "".
    [[nodiscard]] static QString resolveSelectedModelForConversation(const QList<ChatModelOption> &options,
                                                                     const std::optional<QString> &conversationModel);
    // The quiet merge of a refreshed first page into the list; none when nothing changes.
    [[nodiscard]] static std::optional<QList<ChatMessage>> mergeSilentPage(const QList<ChatMessage> &current,
                                                                          const QList<ChatMessage> &page);
    // Older messages in front of the list, leaving out those already in it.
    [[nodiscard]] static QList<ChatMessage> prependOlderPage(const QList<ChatMessage> &current,
                                                             const QList<ChatMessage> &older);

signals:
    // The state changed and the host was asked to rebuild.
    void changed();

private:
    struct PendingOlderReplyDelete
    {
        QString conversationId;
        QString questionLocalId;
        QString replyLocalId;
        QStringList serverIds;
        QString newReplyLocalId;
    };

    bool mounted() const { return m_host.isMounted(); }
    void patchState(const std::function<void()> &change, bool followLatest = false);
    void setStateForStream(const std::function<void()> &change, bool followLatest);
    void flushStreamRedraw();
    void cancelStream();
    void resetConversationFields();
    [[nodiscard]] S texts() const;
    void toast(const QString &text);

    QCoro::Task<void> loadMessages(QString id, bool loadMore);
    void applyMessagePage(const MessagePage &page, bool loadMore);
    void handleActiveConversationNotFound(const QString &id);
    [[nodiscard]] bool isActiveConversation(const QString &id) const;

    void subscribe(ChatReplyStream stream);
    void handleStreamEvent(const ChatStreamEvent &event);
    void handleStreamError(const QString &error);
    void handleStreamDone();
    void appendReplyFailure(const QString &text, ChatStreamFailureKind kind, bool scheduleAutoRetryOnReconnect = false);
    void finalizeStoppedGeneration();
    void applyBlocks();
    void showSoftNetworkFluctuationHint();
    void reportActiveAssistantMessageRead(const std::optional<QString> &preferredMessageId = std::nullopt);
    void notifyFirstNewConversationReplyCompletedIfNeeded();
    void removeEditedLatestQuery(const QString &id);
    void deleteOlderPairOnceReplied();
    QCoro::Task<void> autoRetryAfterReconnect();
    QCoro::Task<void> runRechatRegenerate(ChatMessage message, bool showProgressToast);
    QCoro::Task<void> refreshChatCardContent(QString contentId, QString serverMessageId);
    QCoro::Task<void> stopReadingIf(const QString &localId);
    // Stops reading the reply aloud and shows the progress toast; false when the page went away.
    QCoro::Task<bool> prepareRegenerate(QString localId, bool showProgressToast);

    [[nodiscard]] bool isLatestUserMessage(const QString &id) const;
    [[nodiscard]] qsizetype indexOf(const QString &localId) const;
    [[nodiscard]] std::optional<ChatMessage> questionBefore(const QString &localId) const;
    [[nodiscard]] std::optional<QString> activeAssistantServerMessageId() const;
    [[nodiscard]] QString newLocalId(const QString &prefix = {}) const;
    void forgetMessageMarks(const QString &localId);
    [[nodiscard]] static std::optional<QJsonArray> attachmentContents(const QList<Attachment> &attachments,
                                                                      bool forResend);

    Services m_services;
    ChatSessionHost &m_host;
    Clock &m_clock;

    QList<ChatMessage> m_messages;
    QSet<QString> m_knowledgeSavedIds;
    QHash<QString, AssistantMessageFeedback> m_feedback;
    std::optional<QString> m_conversationId;
    std::optional<QString> m_activeAssistantMessageId;
    QList<ChatModelOption> m_models;
    QString m_preferredModelId;
    QString m_selectedModelId;
    std::optional<QString> m_conversationModel;
    bool m_isLoadingModels = false;
    bool m_isGenerating = false;
    bool m_isStopping = false;
    bool m_stopRequested = false;
    std::shared_ptr<ChatReplySubscription> m_streamSubscription;
    // Changes whenever the reply being followed is dropped or replaced: work that waited for the
    // server (a stop) acts only on the reply it was started for.
    quint64 m_replyRun = 0;
    ChatStreamManager m_streamManager;
    bool m_clearBlocksOnFirstContent = false;
    bool m_isRetryStream = false;
    bool m_streamHasContent = false;
    bool m_autoRetryOnReconnect = false;
    bool m_initialLoadFailed = false;
    bool m_initialLoadFailedOffline = false;
    bool m_firstReplyNoticePending = false;
    bool m_readReported = false;
    bool m_isInitialLoading = false;
    bool m_isLoadingOlder = false;
    bool m_hasMoreMessages = true;
    std::optional<QString> m_nextCursor;
    bool m_deferredStreamUiPending = false;
    std::optional<PendingOlderReplyDelete> m_pendingOlderReplyDelete;

    // Stream blocks merged since the reply message was last rebuilt from them.
    bool m_streamBlocksPending = false;
    QTimer m_streamRedrawTimer;
    bool m_streamRedrawFollow = false;
};

} // namespace vexo
