#pragma once

#include "models/account_menu_key.h"
#include "services/chat/chat_page_controller.h"
#include "services/chat/chat_send_sink.h"
#include "services/chat/chat_session_host.h"
#include "services/core/connectivity_monitor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace vexo {

class AppContext;
class BillingHolderWatch;
class ChatComposerPage;
class ChatMessageList;
class ChatModelCatalogNotifier;
class ChatModelMenuController;
class ChatScrollManager;
class ChatService;
class FocusCardService;
class ChatSessionNotifier;
class ChatTtsService;
class Clock;
class ConnectorOAuthService;
struct ChatConnectorStatusItem;
class VexoCanvasBackground;
class VexoIcon;
class VexoPressable;
class VexoSelectionArea;
class VexoText;

// The shell's callbacks into the chat page's session.
struct ChatPageCallbacks
{
    std::function<void(AccountMenuKey)> onOpenSettings;
    std::function<void(const QString &)> onFirstNewConversationReplyCompleted;
    std::function<void(const QString &)> onAssistantReplyFinished;
    std::function<void(const QString &)> onConversationSilentDeleted;
};

// The home screen: one conversation at a time, an empty new chat as the greeting over the style's
// background with the composer under it, or the message list with the composer docked below. The
// page owns the chat session and is its host: it rebuilds, toasts, and answers whether a streamed
// update may rebuild now or must wait while the reader looks at older messages. UI thread only.
class ChatPage : public QWidget, public ChatSessionHost, public ChatSendSink, public ChatPageHandle
{
    Q_OBJECT

public:
    // The controller is the shell's, one for the shell's life.
    ChatPage(AppContext &context, std::shared_ptr<ChatPageController> controller, ChatPageCallbacks callbacks,
        QWidget *parent = nullptr);
    ~ChatPage() override;

    [[nodiscard]] ChatSessionNotifier &chatSession() { return *m_session; }
    [[nodiscard]] ChatScrollManager &scrollManager() { return *m_scrollManager; }
    [[nodiscard]] ChatMessageList *messageList() const { return m_list; }
    [[nodiscard]] ChatComposerPage *composer() const { return m_composer; }
    [[nodiscard]] ChatModelMenuController &modelMenu() { return *m_modelMenu; }
    [[nodiscard]] VexoIcon *modelTitleChevron() const { return m_titleChevron; }
    [[nodiscard]] VexoPressable *modelTitle() const { return m_title; }
    [[nodiscard]] bool isGreetingView() const;
    [[nodiscard]] QString greetingText() const;

    // ChatSessionHost
    bool isMounted() const override { return !m_disposed; }
    void notifySessionChanged(bool followLatest) override;
    void showToast(const QString &text) override;
    bool isConnectivityOffline() const override;
    bool shouldDeferStreamUiRebuild() const override;
    S texts() const override;
    std::optional<UserSession> session() const override;
    void onResetMessageScrollOffset() override;
    void onScrollManagerReset() override;
    void onFollowLatestIfStuck() override;
    void onScrollToLatestAfterUserSend() override;
    QCoro::Task<bool> confirmDeleteAssistant() override;
    void setEditContent(QList<Attachment> attachments, QString messageId, QString text) override;
    void onFirstNewConversationReplyCompleted(const QString &conversationId) override;
    void onConversationRead(const QString &conversationId) override;
    void onConversationDeletedElsewhere(const QString &conversationId) override;

    // ChatSendSink
    bool sendMessage(const ChatComposerSend &message) override;

    // ChatPageHandle
    void startNewChat() override;
    void selectConversation(const QString &conversationId) override;
    void cancelActiveVoiceInput() override;
    void clearTextSelection() override;
    std::optional<QString> activeConversationId() const override;

private:
    void build();
    void rebuild();
    // The open conversation's canvas in the window's theme.
    void applyCanvas();
    // The plan of the known subscription status, none while it is not known.
    [[nodiscard]] std::optional<QString> currentPlanCode() const;
    void onMessageScroll();
    void retryOrRegenerate(const ChatMessage &message);
    void deleteMessage(const ChatMessage &message);
    QCoro::Task<void> shareReply(ChatMessage message);
    void toggleModelMenu();
    // The sign-in a reply's connector block asks for; success answers the question again.
    QCoro::Task<void> authorizeConnectorFromChat(ChatMessage message, ChatConnectorStatusItem item);
    // Ends a running connector sign-in; its outcome is then dropped.
    void abandonConnectorAuthorization(bool notify = true);

    AppContext &m_context;
    BillingHolderWatch *m_billing = nullptr; // owned by this
    std::shared_ptr<ChatPageController> m_controller;
    ChatPageCallbacks m_callbacks;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<ChatService> m_chat;
    std::unique_ptr<FocusCardService> m_focusCards;
    ChatTtsService *m_tts = nullptr; // the window's; may be absent
    std::unique_ptr<ChatScrollManager> m_scrollManager;
    std::unique_ptr<ChatSessionNotifier> m_session;
    std::shared_ptr<ChatModelCatalogNotifier> m_catalog;
    std::unique_ptr<ChatModelMenuController> m_modelMenu;
    ConnectivityMonitor *m_connectivity = nullptr;
    NetworkConnectivityStatus m_lastConnectivity = NetworkConnectivityStatus::unknown;
    VexoCanvasBackground *m_background = nullptr;
    QWidget *m_content = nullptr;
    VexoPressable *m_title = nullptr;
    VexoText *m_titleLabel = nullptr;
    VexoIcon *m_titleChevron = nullptr;
    QVariantAnimation *m_titleChevronTurn = nullptr; // owned by this
    VexoText *m_greeting = nullptr;
    QWidget *m_greetingTop = nullptr;
    QWidget *m_greetingBottom = nullptr;
    ChatMessageList *m_list = nullptr;
    ChatComposerPage *m_composer = nullptr;
    VexoSelectionArea *m_selection = nullptr;
    bool m_disposed = false;
    bool m_sharing = false;
    std::optional<QString> m_authorizingConnectorApp;
    std::shared_ptr<ConnectorOAuthService> m_connectorOAuth;
    quint64 m_connectorGeneration = 0;
};

} // namespace vexo
