#pragma once

#include "models/chat_connector_status.h"
#include "models/chat_message.h"
#include "models/chat_schedule_card.h"
#include "models/chat_stream_event.h"
#include "widgets/chat/chat_user_message.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vexo {

class ChatMarkdown;
class ChatResponseActions;
class ChatPodcastPlaybackController;
class ChatTtsService;
class ChatUserMessage;

// What one bubble shows; the list passes the streaming-only fields for the streaming reply only.
struct ChatBubbleInputs
{
    ChatMessage message;
    bool isStreaming = false;
    std::optional<QString> statusText;
    std::optional<QString> agentType;
    std::optional<QString> conversationMode;
    AssistantMessageFeedback feedback = AssistantMessageFeedback::none;
    bool scheduleCardsActive = false;
    std::optional<QString> authorizingConnectorApp;
};

// The page's actions, bound to this bubble's message by the list. Any may be empty.
struct ChatBubbleActions
{
    std::function<void(AssistantMessageFeedback)> onFeedback;
    std::function<void()> onCreateShareLink;
    std::function<void()> onRetry;
    std::function<void()> onDelete;
    std::function<void()> onEdit;
    std::function<void()> onResolveQuota;
    std::function<void(const ChatConnectorStatusItem &)> onAuthorizeConnector;
    std::function<QCoro::Task<bool>(const ChatContentBlock &, const ChatScheduleCardItem &)> onConfirmScheduleCard;
    ChatFileOpener onOpenFile;
    // The window's reader of replies; may be absent.
    ChatTtsService *tts = nullptr;
    // The window's podcast player behind the podcast cards, made on first use; may be absent.
    std::function<ChatPodcastPlaybackController *()> podcasts;
};

// The height a widget takes at width: its height for the width where it has one, else its hint's.
[[nodiscard]] int heightAtWidth(const QWidget &widget, int width);

// One message of the chat list: the user's message at the trailing edge, or the assistant's reply
// assembled from its blocks (badges, status, text, thoughts, cards, failure notices, the cursor
// while it streams, the action row once it is finished). Holds no state of its own beyond the
// thought sections the reader opened. Its body stands 8 px from its top and bottom, placed by the
// bubble itself: a layout around one child was a pass more per row shown.
class ChatBubble : public QWidget
{
    Q_OBJECT

public:
    // shownWidth: the width the list will give it, when known, so its texts are laid out there
    // once instead of at their natural width first.
    ChatBubble(ChatBubbleInputs inputs, ChatBubbleActions actions, QWidget *parent = nullptr, int shownWidth = 0);
    ~ChatBubble() override;

    // Rebuilds what changed; a streamed text only updates its Markdown.
    void setInputs(ChatBubbleInputs inputs);
    void setActions(ChatBubbleActions actions);
    [[nodiscard]] const ChatBubbleInputs &inputs() const { return m_inputs; }
    // The text a bubble of these inputs copies when all of it is selected, as the built bubble's
    // texts copy it (the question; or the reply's Markdown, thought headers, notices, connector
    // rows, cards and sources chip, in their order), worked out without building the bubble:
    // its notices, connector rows and cards are built aside under window (never shown, gone
    // before this returns), which also gives the texts' language.
    [[nodiscard]] static QString copiedTextOf(const ChatBubbleInputs &inputs, QWidget *window);
    // The same for this bubble, read from its texts; a Markdown text copies from its parse (blocks
    // it has not built included) or, while it parses, from its source.
    [[nodiscard]] QString copiedText() const;
    [[nodiscard]] ChatResponseActions *responseActions() const { return m_actionsRow; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBody();

    // What each part of a reply is built from, streamed texts aside: a part whose signature holds
    // keeps its widgets, and its Markdown texts take their new text in place.
    struct Signatures
    {
        QString head; // badges and the status row
        QString blocks; // the blocks, or what shows while there are none
        QString foot; // the cursor and the action row
    };
    [[nodiscard]] static Signatures signaturesOf(const ChatBubbleInputs &in);

    void rebuild();
    [[nodiscard]] std::function<void()> currentRetry();
    void buildHead();
    // The window's language changed: the parts holding catalogue texts are built again.
    void followLanguage();
    void buildBlocks();
    void buildFoot();
    // A new empty part at position of the body, in place of old (retired).
    QWidget *replacePart(QWidget *old, int position);
    void showPart(QWidget *part, bool shown);
    // Takes a part off the screen; one holding a long text is deleted over the next turns.
    void retire(QWidget *part);
    void deleteRetired();
    QWidget *blockWidget(const ChatContentBlock &block, int index);
    QWidget *thoughtWidget(const ChatContentBlock &block, int index);
    QWidget *fileRow(const ChatContentBlock &block, bool audio);

    // The width the column's texts are laid out at until the bubble has its own; 0: not known.
    [[nodiscard]] int textWidth() const;
    // A text of the column itself, as wide as the bubble.
    [[nodiscard]] ChatMarkdown *columnMarkdown(const QString &text, QWidget *parent) const;

    ChatBubbleInputs m_inputs;
    ChatBubbleActions m_actions;
    int m_shownWidth = 0;
    QWidget *m_body = nullptr;
    QWidget *m_head = nullptr;
    QWidget *m_blocks = nullptr;
    QWidget *m_foot = nullptr;
    ChatResponseActions *m_actionsRow = nullptr;
    // The Markdown of each visible body block, by block index, for streamed updates.
    QHash<int, QPointer<ChatMarkdown>> m_markdown;
    QHash<int, bool> m_thoughtExpanded;
    Signatures m_built;
    struct Retired
    {
        QPointer<QWidget> part;
        QList<QPointer<ChatMarkdown>> texts; // the long ones, dropping their blocks
    };
    std::vector<Retired> m_retired;
    QTimer m_retireTimer;
};

} // namespace vexo
