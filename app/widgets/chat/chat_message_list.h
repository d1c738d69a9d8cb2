#pragma once

#include "models/chat_connector_status.h"
#include "models/chat_message.h"
#include "models/chat_schedule_card.h"
#include "models/chat_stream_event.h"
#include "services/chat/chat_bubble_format.h"
#include "widgets/chat/chat_bubble.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/chat_user_message.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;
class QTimer;

namespace vexo {

class ChatMarkdown;
class ChatMessageItem;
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
// The column is a widget-row list (ChatMessageScrollArea): only the messages on screen or within a
// screen of it have bubbles, each message's height is measured once per width while it has one and
// kept, and a message never built stands at an estimate of its text. A long reply's row that goes
// leaves the screen at once and lets its blocks go a section a turn. The streaming reply and a row
// holding the keyboard focus stay built. So a conversation of any length opens at its end building
// about a screenful.
class ChatMessageList : public QWidget, private ChatMessageRows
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
    // The bubbles built now, oldest first.
    [[nodiscard]] QList<ChatBubble *> bubbles() const;
    // The rows waiting for their deleted texts to drop their blocks.
    [[nodiscard]] int retiringRowCount() const { return int(m_retired.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showFailure(bool offline);
    void syncMessages();
    void placeJumpButton();

    // ChatMessageRows
    [[nodiscard]] int messageCount() const override { return int(m_order.size()); }
    [[nodiscard]] QString messageKey(int index) const override { return m_order.value(index); }
    [[nodiscard]] int messageIndexOf(const QString &key) const override { return m_index.value(key, -1); }
    [[nodiscard]] QWidget *createMessageRow(int index, QWidget *parent, int width) override;
    void releaseMessageRow(QWidget *row) override;
    [[nodiscard]] int estimateMessageRow(int index, int width) const override;
    [[nodiscard]] std::optional<int> knownMessageRowHeight(int index, int width) const override;
    [[nodiscard]] bool messageStreams(int index) const override;
    [[nodiscard]] QString messageCopiedText(int index) const override;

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
        // What the row shows (its bubble's inputs), and what its time label is worked out from.
        ChatBubbleInputs inputs;
        ChatBubbleActions actions;
        bool first = false;
        std::optional<QDateTime> previousAt;
    };
    [[nodiscard]] ChatMessageItem *itemAt(int index) const;
    // What a message's row height follows from (the message, its content, the width), for a row
    // whose height is the same whenever it is built (no pictures, cards, thoughts or streaming);
    // none otherwise.
    [[nodiscard]] std::optional<QByteArray> heightKey(const Row &row, bool timeShown, int width) const;
    // Heights of rows measured before, by heightKey, for this window's look and language: a
    // conversation opened again builds only the rows near the screen and knows the others' heights.
    QHash<QByteArray, int> m_knownHeights;
    QHash<QString, Row> m_rows;
    QStringList m_order;
    QHash<QString, int> m_index; // each message's place in m_order
    struct Retired
    {
        QPointer<QWidget> row;
        QList<QPointer<ChatMarkdown>> texts;
        // What the row waits for next: its hiding, its texts let go, their blocks dropped.
        enum class Step { hide, letGo, waitDropped } step = Step::hide;
    };
    // Takes a row's widgets off the screen and out of input now; a long reply's row is hidden and its
    // texts drop their blocks over the following turns.
    void retireRow(QWidget *widget);
    void deleteRetired();
    std::vector<Retired> m_retired;
    QTimer *m_retireTimer = nullptr;
};

} // namespace vexo
