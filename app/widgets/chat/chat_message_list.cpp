#include "widgets/chat/chat_message_list.h"

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/chat/chat_bubble_format.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_bubble.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/chat_scroll_to_bottom_button.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

QString localeNameOf(const QWidget *widget)
{
    const WindowTextsScope *scope = WindowTextsScope::of(widget);
    return scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
}

ChatBubbleActions bindActions(const ChatMessageListHandlers &h, const ChatMessage &message)
{
    ChatBubbleActions actions;
    actions.onOpenFile = h.onOpenFile;
    actions.tts = h.tts;
    actions.podcasts = h.podcasts;
    if (h.onFeedback)
        actions.onFeedback = [f = h.onFeedback, message](AssistantMessageFeedback v) { f(message, v); };
    if (h.onDelete)
        actions.onDelete = [f = h.onDelete, message] { f(message); };
    if (message.role == MessageRole::user) {
        if (h.onEdit)
            actions.onEdit = [f = h.onEdit, message] { f(message); };
        return actions;
    }
    if (h.onShare)
        actions.onCreateShareLink = [f = h.onShare, message] { f(message); };
    if (h.onRetry)
        actions.onRetry = [f = h.onRetry, message] { f(message); };
    actions.onResolveQuota = h.onOpenUsage;
    if (h.onAuthorizeConnector)
        actions.onAuthorizeConnector
            = [f = h.onAuthorizeConnector, message](const ChatConnectorStatusItem &item) { f(message, item); };
    if (h.onConfirmScheduleCard)
        actions.onConfirmScheduleCard = [f = h.onConfirmScheduleCard, message](const ChatContentBlock &block,
                                                                               const ChatScheduleCardItem &item) {
            return f(message, block, item);
        };
    return actions;
}

} // namespace

ChatMessageList::ChatMessageList(ChatMessageListHandlers handlers, QWidget *parent)
    : QWidget(parent)
    , m_handlers(std::move(handlers))
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("chat-message-list"));
    m_stack = new QStackedLayout(this);
    m_empty = new QWidget(this);
    m_stack->addWidget(m_empty);
    m_loading = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    auto *spinner = new VexoSpinner(m_loading);
    spinner->setObjectName(QStringLiteral("chat-messages-loading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);
    m_failureHost = new QWidget(this);
    new QVBoxLayout(m_failureHost);
    m_stack->addWidget(m_failureHost);

    m_scroll = new ChatMessageScrollArea(this);
    m_stack->addWidget(m_scroll);
    m_olderSlot = new QWidget(m_scroll->widget());
    auto *olderLayout = new QVBoxLayout(m_olderSlot);
    olderLayout->setContentsMargins(0, 8, 0, 8);
    m_olderSpinner = new VexoSpinner(m_olderSlot);
    m_olderSpinner->setObjectName(QStringLiteral("chat-older-loading"));
    static_cast<VexoSpinner *>(m_olderSpinner)->setSize(16);
    olderLayout->addWidget(m_olderSpinner, 0, Qt::AlignHCenter);
    m_scroll->column()->addWidget(m_olderSlot);

    m_jump = new ChatScrollToBottomButton(
        [this] {
            if (m_handlers.onJumpToLatest)
                m_handlers.onJumpToLatest();
        },
        this);
    m_jump->setObjectName(QStringLiteral("chat-scroll-to-bottom"));
    m_jump->hide();
    m_stack->setCurrentWidget(m_empty);
}

void ChatMessageList::showFailure(bool offline)
{
    delete m_failure;
    const S s = windowTexts(this);
    auto *retry = new VexoButton(s.commonRetry(),
        [this] {
            if (m_handlers.onRetryLoad)
                m_handlers.onRetryLoad();
        },
        { .variant = VexoButtonVariant::primary, .size = VexoControlSize::sm });
    retry->setObjectName(QStringLiteral("chat-messages-retry"));
    VexoEmptyState::Options options;
    options.icon
        = offline ? QStringLiteral("assets/icons/vexo/wifi-off.svg") : QStringLiteral("assets/icons/vexo/doc.svg");
    options.title = s.chatMessagesLoadFailed();
    options.layout = VexoEmptyStateLayout::page;
    options.maxTextWidth = 240;
    auto *state = new VexoEmptyState(options, retry, m_failureHost);
    state->setObjectName(QStringLiteral("chat-messages-load-failed"));
    state->setProperty("offline", offline);
    m_failureHost->layout()->addWidget(state);
    m_failure = state;
}

void ChatMessageList::setInputs(const ChatMessageListInputs &inputs)
{
    m_inputs = inputs;
    const bool none = inputs.messages.isEmpty();
    if (inputs.initialLoadFailed && none && !inputs.isInitialLoading) {
        if (!m_failure || m_failure->property("offline").toBool() != inputs.offline)
            showFailure(inputs.offline);
        m_stack->setCurrentWidget(m_failureHost);
    } else if (inputs.isInitialLoading && none) {
        m_stack->setCurrentWidget(m_loading);
    } else if (none) {
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_scroll);
    }
    m_olderSlot->setVisible(inputs.hasMoreMessages || inputs.isLoadingOlder);
    m_olderSpinner->setVisible(inputs.isLoadingOlder);
    syncMessages();
    m_jump->setVisible(inputs.jumpButtonVisible && m_stack->currentWidget() == m_scroll);
    if (m_jump->isVisible()) {
        placeJumpButton();
        m_jump->raise();
    }
}

void ChatMessageList::syncMessages()
{
    const S s = windowTexts(this);
    const QString locale = localeNameOf(this);
    const QDateTime now = m_now();
    QStringList order;
    QVBoxLayout *column = m_scroll->column();
    const QList<ChatMessage> &messages = m_inputs.messages;
    for (int i = 0; i < messages.size(); ++i) {
        const ChatMessage &message = messages.at(i);
        order.append(message.id);
        ChatBubbleInputs in;
        in.message = message;
        const bool streaming = m_inputs.isGenerating && m_inputs.generatingMessageId == message.id;
        in.isStreaming = streaming;
        in.feedback = m_inputs.feedback.value(message.id, AssistantMessageFeedback::none);
        in.scheduleCardsActive = i == messages.size() - 1 && !m_inputs.isGenerating;
        if (message.role != MessageRole::user) {
            in.authorizingConnectorApp = m_inputs.authorizingConnectorApp;
            if (streaming) {
                in.statusText = m_inputs.statusText;
                in.agentType = m_inputs.agentType;
                in.conversationMode = m_inputs.conversationMode;
            }
        }
        const std::optional<QDateTime> previous
            = i > 0 ? std::optional<QDateTime>(messages.at(i - 1).createdAt) : std::nullopt;
        const ChatMessageTimeInfo time = formatChatMessageTime(s, message.createdAt, i == 0, locale, previous, now);

        Row &row = m_rows[message.id];
        if (!row.row) {
            row.row = new QWidget(m_scroll->widget());
            row.row->setObjectName(QStringLiteral("chat-message-item-") + message.id);
            auto *layout = new QVBoxLayout(row.row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(int(vexoSpace(this).stackRelated()));
            row.time
                = new VexoMonoLabel(QString(), VexoTextTone::tertiary, VexoTextWeight::medium, std::nullopt, row.row);
            row.time->setAlignment(Qt::AlignHCenter);
            layout->addWidget(row.time);
            row.bubble = new ChatBubble(in, bindActions(m_handlers, message), row.row);
            layout->addWidget(row.bubble);
        } else {
            row.bubble->setActions(bindActions(m_handlers, message));
            row.bubble->setInputs(in);
        }
        row.time->setVisible(time.visible);
        row.time->setText(time.label);
    }
    // Rows of messages that left the list go; the rest stand in the session's order.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!order.contains(it.key())) {
            delete it->row;
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_order) {
        for (const QString &id : order)
            column->removeWidget(m_rows.value(id).row);
        for (const QString &id : order)
            column->addWidget(m_rows.value(id).row);
        m_order = order;
    }
}

ChatBubble *ChatMessageList::bubbleFor(const QString &localId) const
{
    return m_rows.value(localId).bubble;
}

QList<ChatBubble *> ChatMessageList::bubbles() const
{
    QList<ChatBubble *> list;
    for (const QString &id : m_order)
        list.append(m_rows.value(id).bubble);
    return list;
}

void ChatMessageList::placeJumpButton()
{
    const QSize size = m_jump->sizeHint();
    const int bottom = int(vexoSpace(this).groupDefault());
    m_jump->setGeometry((width() - size.width()) / 2, height() - size.height() - bottom, size.width(), size.height());
}

void ChatMessageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeJumpButton();
}

} // namespace vexo
