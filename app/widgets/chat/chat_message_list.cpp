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

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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

// The height a message is held at until its bubble is built: about what its text takes at the
// column's width, and the label above the first.
int estimatedRowHeight(const ChatBubbleInputs &in, bool withTime, int width)
{
    constexpr double kLine = 24;
    constexpr double kLetter = 12;
    const qsizetype letters = in.message.text.size();
    const double lines = 1 + std::floor(double(letters) * kLetter / std::max(width, 200));
    const double frame = in.message.role == MessageRole::user ? 40 : 72;
    return int(frame + lines * kLine + (withTime ? 24 : 0));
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

    m_buildNearView = new QTimer(this);
    m_buildNearView->setSingleShot(true);
    m_buildNearView->setInterval(0);
    connect(m_buildNearView, &QTimer::timeout, this, [this] {
        buildRowsNearView();
        buildRowsWhileIdle(false);
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_buildNearView, qOverload<>(&QTimer::start));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, m_buildNearView, qOverload<>(&QTimer::start));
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

        Row &row = m_rows[message.id];
        if (!row.row) {
            row.row = new QWidget(m_scroll->widget());
            row.row->setObjectName(QStringLiteral("chat-message-item-") + message.id);
            // A row paints nothing itself: one that grows paints only what it added.
            row.row->setAttribute(Qt::WA_StaticContents);
            // A held place is hidden but keeps its height: moving hidden widgets costs nothing.
            QSizePolicy policy = row.row->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            row.row->setSizePolicy(policy);
            row.row->hide();
        }
        if (row.bubble) {
            const ChatMessageTimeInfo time = formatChatMessageTime(s, message.createdAt, i == 0, locale, previous, now);
            row.bubble->setActions(bindActions(m_handlers, message));
            row.bubble->setInputs(in);
            row.time->setVisible(time.visible);
            row.time->setText(time.label);
        } else {
            // Its time label is worked out when the row is built: each one reads the time zone,
            // and a long conversation holds hundreds of rows that wait.
            row.row->setFixedHeight(estimatedRowHeight(in, i == 0, columnWidth()));
            row.inputs = std::move(in);
            row.first = i == 0;
            row.previousAt = previous;
        }
    }
    // Rows of messages that left the list go; the rest stand in the session's order.
    const QSet<QString> kept(order.cbegin(), order.cend());
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!kept.contains(it.key())) {
            delete it->row;
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_order) {
        for (const QString &id : order)
            column->removeWidget(m_rows[id].row);
        for (const QString &id : order)
            column->addWidget(m_rows[id].row);
        m_order = order;
    }
    buildRowsNearView();
    // A page of messages (what a conversation opens with, or an older page) is built at once, so
    // its content has its size from the start; only more than that waits.
    constexpr qsizetype kBuiltAtOnce = 24;
    qsizetype held = 0;
    for (const QString &id : std::as_const(m_order))
        held += bubbleFor(id) ? 0 : 1;
    if (held <= kBuiltAtOnce)
        buildRowsWhileIdle(true);
    else
        m_buildNearView->start();
}

int ChatMessageList::columnWidth() const
{
    const int viewport = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    return std::clamp(viewport, 1, ChatMessageScrollArea::kContentMaxWidth);
}

void ChatMessageList::buildRow(Row &row)
{
    const ChatMessage message = row.inputs.message;
    const ChatMessageTimeInfo time = formatChatMessageTime(windowTexts(this), message.createdAt, row.first,
                                                           localeNameOf(this), row.previousAt, m_now());
    row.row->setMinimumHeight(0);
    row.row->setMaximumHeight(QWIDGETSIZE_MAX);
    QSizePolicy policy = row.row->sizePolicy();
    policy.setRetainSizeWhenHidden(false);
    row.row->setSizePolicy(policy);
    row.row->show();
    auto *layout = new QVBoxLayout(row.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(vexoSpace(this).stackRelated()));
    row.time = new VexoMonoLabel(QString(), VexoTextTone::tertiary, VexoTextWeight::medium, std::nullopt, row.row);
    row.time->setAlignment(Qt::AlignHCenter);
    layout->addWidget(row.time);
    row.bubble = new ChatBubble(std::move(row.inputs), bindActions(m_handlers, message), row.row);
    row.inputs = {};
    layout->addWidget(row.bubble);
    row.time->setText(time.label);
    // Shown at once, so the row's height counts what it holds.
    row.time->setVisible(time.visible);
    row.bubble->show();
}

int ChatMessageList::buildRowAt(Row &row, double below, double &shown)
{
    const int held = row.row->maximumHeight();
    buildRow(row);
    const int height = row.row->heightForWidth(columnWidth());
    // A row below what is shown grows or shrinks between the reader and the newest end: the
    // reader stays on what they look at.
    if (below + held <= shown && height != held) {
        m_scroll->keepShownOver(height - held);
        shown += height - held;
    }
    return height;
}

void ChatMessageList::buildRowsWhileIdle(bool all)
{
    // The rest, newest first, a few milliseconds at a time: once built, the content keeps its size.
    constexpr qint64 kSliceMs = 4;
    QElapsedTimer clock;
    clock.start();
    const int width = columnWidth();
    double shown = m_scroll->pixels();
    double below = 0;
    bool left = false;
    for (qsizetype i = m_order.size(); i-- > 0;) {
        Row &row = m_rows[m_order.at(i)];
        if (!row.row)
            continue;
        if (row.bubble) {
            below += std::max(0, row.row->heightForWidth(width));
            continue;
        }
        if (!all && clock.elapsed() >= kSliceMs) {
            left = true;
            break;
        }
        below += buildRowAt(row, below, shown);
    }
    if (left)
        m_buildNearView->start();
}

void ChatMessageList::buildRowsNearView()
{
    // Read from the newest end: a row's distance from the end is the height of the rows below it.
    // Rows within a screen of what is shown get their bubbles, the newest first, so a built row's
    // own height counts for the rows above it.
    const int viewport = m_scroll->viewport()->height() > 0 ? m_scroll->viewport()->height() : height();
    double shown = m_scroll->pixels();
    const int width = columnWidth();
    double below = 0;
    for (qsizetype i = m_order.size(); i-- > 0 && below < shown + 2.0 * viewport;) {
        Row &row = m_rows[m_order.at(i)];
        if (!row.row)
            continue;
        if (row.bubble) {
            below += std::max(0, row.row->heightForWidth(width));
            continue;
        }
        const int held = row.row->maximumHeight();
        if (below + held > shown - viewport)
            below += buildRowAt(row, below, shown);
        else
            below += held;
    }
}

ChatBubble *ChatMessageList::bubbleFor(const QString &localId) const
{
    const auto it = m_rows.constFind(localId);
    return it == m_rows.cend() ? nullptr : it->bubble.data();
}

QList<ChatBubble *> ChatMessageList::bubbles() const
{
    QList<ChatBubble *> list;
    for (const QString &id : m_order) {
        if (ChatBubble *bubble = bubbleFor(id))
            list.append(bubble);
    }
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
    m_buildNearView->start();
}

} // namespace vexo
