#pragma once

#include "models/chat_connector_status.h"
#include "models/chat_message.h"
#include "models/chat_schedule_card.h"
#include "models/chat_stream_event.h"
#include "services/chat/chat_bubble_format.h"
#include "widgets/chat/chat_bubble.h"
#include "widgets/chat/chat_user_message.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QStackedLayout;
class QTimer;

namespace vexo {

class ChatMessageScrollArea;
class ChatPodcastPlaybackController;
class ChatTtsService;
class VexoText;

// What the list shows, read from the session state at every rebuild.
struct ChatMessageListInputs
{
    QList<ChatMessage> messages; // oldest first
    bool initialLoadFailed = false;
    bool isInitialLoading = false;
    bool isLoadingOlder = false;
    bool hasMoreMessages = false;
    bool offline = false;
    bool jumpButtonVisible = false;
    bool isGenerating = false;
    std::optional<QString> generatingMessageId;
    std::optional<QString> statusText;
    std::optional<QString> agentType;
    std::optional<QString> conversationMode;
    QHash<QString, AssistantMessageFeedback> feedback;
    std::optional<QString> authorizingConnectorApp;
};

// The page's handlers; each per-message one gets the message it was tapped on.
struct ChatMessageListHandlers
{
    std::function<void()> onRetryLoad;
    std::function<void()> onJumpToLatest;
    std::function<void(const ChatMessage &, AssistantMessageFeedback)> onFeedback;
    std::function<void(const ChatMessage &)> onShare;
    std::function<void(const ChatMessage &)> onRetry;
    std::function<void(const ChatMessage &)> onDelete;
    std::function<void(const ChatMessage &)> onEdit;
    std::function<void()> onOpenUsage;
    std::function<void(const ChatMessage &, const ChatConnectorStatusItem &)> onAuthorizeConnector;
    // Confirms a row of a reply's schedule card; answers whether the server carried it out.
    std::function<QCoro::Task<bool>(const ChatMessage &, const ChatContentBlock &, const ChatScheduleCardItem &)>
        onConfirmScheduleCard;
    // Opens a file of a message (an attachment or a reply's file row) through the file preview.
    ChatFileOpener onOpenFile;
    // The window's reader of replies; may be absent.
    ChatTtsService *tts = nullptr;
    // The window's podcast player behind the podcast cards, made on first use (making it opens an
    // audio output); may be absent.
    std::function<ChatPodcastPlaybackController *()> podcasts;
};

// The conversation: its failure, loading and empty states, or the messages in a column read from
// the newest end, with the older-messages slot on top and the jump-to-latest button over it.
// Bubbles are kept per message id and updated in place as the session changes. A change builds
// the bubbles of messages on screen or within a screen of it; the others hold their place at an
// estimated height and are built while the loop is idle, newest first, a few milliseconds at a
// time (or at once when the reader scrolls near them), so a long conversation opens at its end
// without building the rest first.
class ChatMessageList : public QWidget
{
    Q_OBJECT

public:
    ChatMessageList(ChatMessageListHandlers handlers, QWidget *parent = nullptr);

    void setInputs(const ChatMessageListInputs &inputs);
    // Now, for time labels; tests pin it.
    void setNowSource(std::function<QDateTime()> now) { m_now = std::move(now); }

    [[nodiscard]] ChatMessageScrollArea *scrollArea() const { return m_scroll; }
    // The bubble of a message; none while the message waits far from the screen.
    [[nodiscard]] ChatBubble *bubbleFor(const QString &localId) const;
    [[nodiscard]] QWidget *jumpButton() const { return m_jump; }
    [[nodiscard]] QWidget *failureState() const { return m_failure; }
    [[nodiscard]] QWidget *olderSpinner() const { return m_olderSpinner; }
    // The bubbles built so far, oldest first.
    [[nodiscard]] QList<ChatBubble *> bubbles() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showFailure(bool offline);
    void syncMessages();
    void placeJumpButton();
    void buildRowsNearView();
    // Builds held rows, newest first: one slice of a few milliseconds, or all of them.
    void buildRowsWhileIdle(bool all);
    [[nodiscard]] int columnWidth() const;

    ChatMessageListHandlers m_handlers;
    ChatMessageListInputs m_inputs;
    std::function<QDateTime()> m_now;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_loading = nullptr;
    QPointer<QWidget> m_failure;
    QWidget *m_failureHost = nullptr;
    ChatMessageScrollArea *m_scroll = nullptr;
    QWidget *m_olderSlot = nullptr;
    QWidget *m_olderSpinner = nullptr;
    QWidget *m_jump = nullptr;
    struct Row
    {
        QPointer<QWidget> row;
        QPointer<VexoText> time;
        QPointer<ChatBubble> bubble;
        // What a row without its bubble yet will show, and what its time label is worked out from.
        ChatBubbleInputs inputs;
        bool first = false;
        std::optional<QDateTime> previousAt;
    };
    void buildRow(Row &row);
    // Builds a held row whose bottom edge stands below from the newest end; answers its height.
    int buildRowAt(Row &row, double below, double &shown);
    QHash<QString, Row> m_rows;
    QStringList m_order;
    QTimer *m_buildNearView = nullptr;
};

} // namespace vexo
