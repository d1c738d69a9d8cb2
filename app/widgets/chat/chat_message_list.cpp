#include "widgets/chat/chat_message_list.h"

#include "generated/l10n.h"
#include "services/chat/chat_bubble_format.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_bubble.h"
#include "widgets/chat/chat_message_item.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/chat_scroll_to_bottom_button.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLayout>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// How long a turn deletes rows that went.
constexpr qint64 kRetireSliceMs = 6;
// Known row heights kept; past this they start over.
constexpr qsizetype kKnownHeightsMax = 4000;
// Where a row widget keeps what its height was remembered under.
constexpr char kHeightKeyProperty[] = "vexoHeightKey";
constexpr char kHeightWidthProperty[] = "vexoHeightWidth";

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

// The height a message stands at until its bubble is built: about what its text takes at the
// column's width, and the label above the first.
int estimatedRowHeight(const ChatBubbleInputs &in, bool withTime, int width)
{
    constexpr double kLine = 24;
    constexpr double kLetter = 12;
    qsizetype letters = in.message.text.size();
    if (letters == 0) {
        for (const ChatContentBlock &block : in.message.blocks)
            letters += block.text.size();
    }
    const double lines = 1 + std::floor(double(letters) * kLetter / std::max(width, 200));
    const double frame = in.message.role == MessageRole::user ? 40 : 72;
    return int(frame + lines * kLine + (withTime ? 24 : 0));
}

// Text blocks lay out the same each time; pictures load, cards fetch and thoughts fold.
bool heightIsStable(const ChatBubbleInputs &in)
{
    if (in.isStreaming || in.statusText || !in.message.attachments.isEmpty())
        return false;
    return std::all_of(in.message.blocks.cbegin(), in.message.blocks.cend(), [](const ChatContentBlock &block) {
        if (block.isSources())
            return true;
        return block.type == QLatin1String("text") && !block.isThought() && !block.isCard() && !block.isGraph()
            && !block.isError() && !block.isConnectorStatus();
    });
}

bool showsTheSame(const ChatBubbleInputs &a, const ChatBubbleInputs &b)
{
    return a.message.text == b.message.text && a.message.blocks == b.message.blocks
        && a.message.attachments.size() == b.message.attachments.size() && a.isStreaming == b.isStreaming
        && a.statusText == b.statusText && a.feedback == b.feedback && a.scheduleCardsActive == b.scheduleCardsActive;
}

} // namespace

ChatMessageList::ChatMessageList(ChatMessageListHandlers handlers, QWidget *parent)
    : QWidget(parent)
    , m_handlers(std::move(handlers))
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("chat-message-list"));
    // Heights measured in another look or language are not this one's.
    VexoThemeScope::follow(this, [this] { m_knownHeights.clear(); });
    followWindowTexts(this, [this] { m_knownHeights.clear(); });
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

    m_scroll = new ChatMessageScrollArea(*this, this);
    m_stack->addWidget(m_scroll);
    m_olderSlot = new QWidget(m_scroll->viewport());
    auto *olderLayout = new QVBoxLayout(m_olderSlot);
    olderLayout->setContentsMargins(0, 8, 0, 8);
    m_olderSpinner = new VexoSpinner(m_olderSlot);
    m_olderSpinner->setObjectName(QStringLiteral("chat-older-loading"));
    static_cast<VexoSpinner *>(m_olderSpinner)->setSize(16);
    olderLayout->addWidget(m_olderSpinner, 0, Qt::AlignHCenter);
    m_scroll->setLeadingWidget(m_olderSlot);

    m_jump = new ChatScrollToBottomButton(
        [this] {
            if (m_handlers.onJumpToLatest)
                m_handlers.onJumpToLatest();
        },
        this);
    m_jump->setObjectName(QStringLiteral("chat-scroll-to-bottom"));
    m_jump->hide();
    m_stack->setCurrentWidget(m_empty);

    m_retireTimer = new QTimer(this);
    m_retireTimer->setSingleShot(true);
    m_retireTimer->setInterval(0);
    connect(m_retireTimer, &QTimer::timeout, this, &ChatMessageList::deleteRetired);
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
    // One change of the column: what the reader sees stays as it was before it.
    m_scroll->beginMessageChanges();
    const bool olderShown = inputs.hasMoreMessages || inputs.isLoadingOlder;
    if (m_olderSlot->isHidden() == olderShown || m_olderSpinner->isHidden() == inputs.isLoadingOlder) {
        m_olderSlot->setVisible(olderShown);
        m_olderSpinner->setVisible(inputs.isLoadingOlder);
        m_scroll->leadingChanged();
    }
    syncMessages();
    m_scroll->endMessageChanges();
    m_jump->setVisible(inputs.jumpButtonVisible && m_stack->currentWidget() == m_scroll);
    if (m_jump->isVisible()) {
        placeJumpButton();
        m_jump->raise();
    }
}

void ChatMessageList::syncMessages()
{
    const S s = windowTexts(this);
    const QString locale = windowLocaleName(this);
    const QDateTime now = m_now();
    QStringList order;
    QList<int> reestimated; // messages without a bubble whose content changed, by their new place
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

        const bool known = m_rows.contains(message.id);
        Row &row = m_rows[message.id];
        const bool same = known && showsTheSame(row.inputs, in) && row.first == (i == 0);
        row.actions = bindActions(m_handlers, message);
        row.first = i == 0;
        row.previousAt = previous;
        if (ChatMessageItem *item = known ? itemAt(m_index.value(message.id, -1)) : nullptr) {
            item->bubble()->setActions(row.actions);
            item->bubble()->setInputs(in);
            item->setTime(formatChatMessageTime(s, message.createdAt, i == 0, locale, previous, now));
        } else if (known && !same) {
            // A row never built stands at an estimate until it comes near the screen.
            reestimated.append(i);
        }
        row.inputs = std::move(in);
    }
    // The rows between the messages kept at either end are replaced; what lies outside stays.
    const QStringList before = m_order;
    qsizetype head = 0;
    while (head < before.size() && head < order.size() && before.at(head) == order.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < order.size() - head
           && before.at(before.size() - 1 - tail) == order.at(order.size() - 1 - tail))
        ++tail;
    const QSet<QString> kept(order.cbegin(), order.cend());
    m_order = order;
    m_index.clear();
    for (int i = 0; i < m_order.size(); ++i)
        m_index.insert(m_order.at(i), i);
    if (before.size() != head + tail || order.size() != head + tail)
        m_scroll->replaceMessages(int(head), int(before.size() - head - tail), int(order.size() - head - tail));
    for (const int index : std::as_const(reestimated))
        m_scroll->messageChanged(index);
    // Rows of messages that left the list go.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!kept.contains(it.key()))
            it = m_rows.erase(it);
        else
            ++it;
    }
}

ChatMessageItem *ChatMessageList::itemAt(int index) const
{
    return static_cast<ChatMessageItem *>(m_scroll->messageWidget(index));
}

int ChatMessageList::estimateMessageRow(int index, int width) const
{
    const auto it = m_rows.constFind(m_order.value(index));
    return it == m_rows.cend() ? 0 : estimatedRowHeight(it->inputs, it->first, width);
}

std::optional<QByteArray> ChatMessageList::heightKey(const Row &row, bool timeShown, int width) const
{
    const ChatBubbleInputs &in = row.inputs;
    if (!heightIsStable(in))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto addNumber = [&hash](qint64 n) { hash.addData(QByteArrayView(reinterpret_cast<const char *>(&n), sizeof n)); };
    const auto addText = [&](const QString &text) {
        addNumber(text.size());
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar))));
    };
    addNumber(width);
    // A question's box is at most three quarters of the window wide.
    addNumber(window() ? window()->width() : 0);
    // Only the message itself again: a row of another conversation that reads the same is still
    // measured when it first comes.
    addText(in.message.id);
    addNumber(int(in.message.role));
    addNumber(timeShown);
    addNumber(int(in.feedback));
    addText(in.message.text);
    addNumber(in.message.blocks.size());
    for (const ChatContentBlock &block : in.message.blocks) {
        addText(block.type);
        addText(block.subType.value_or(QString()));
        addText(block.text);
        const QByteArray extra = block.extra ? block.extra->toCborValue().toCbor() : QByteArray();
        addNumber(extra.size());
        hash.addData(extra);
    }
    addText(in.authorizingConnectorApp.value_or(QString()));
    return hash.result();
}

std::optional<int> ChatMessageList::knownMessageRowHeight(int index, int width) const
{
    if (m_knownHeights.isEmpty())
        return std::nullopt;
    const auto row = m_rows.constFind(m_order.value(index));
    if (row == m_rows.cend())
        return std::nullopt;
    const bool timeShown = chatMessageTimeShown(row->inputs.message.createdAt, row->first, row->previousAt);
    const std::optional<QByteArray> key = heightKey(*row, timeShown, width);
    const auto known = key ? m_knownHeights.constFind(*key) : m_knownHeights.cend();
    return known == m_knownHeights.cend() ? std::nullopt : std::optional<int>(*known);
}

bool ChatMessageList::messageStreams(int index) const
{
    const auto it = m_rows.constFind(m_order.value(index));
    return it != m_rows.cend() && it->inputs.isStreaming;
}

QString ChatMessageList::messageCopiedText(int index) const
{
    const QString key = m_order.value(index);
    // A built reply already holds the parse of its texts.
    if (const ChatBubble *bubble = bubbleFor(key))
        return bubble->copiedText();
    const auto it = m_rows.constFind(key);
    // Its notices and cards are read from copies built aside for the moment, under the list.
    return it == m_rows.cend() ? QString() : ChatBubble::copiedTextOf(it->inputs, const_cast<ChatMessageList *>(this));
}

QWidget *ChatMessageList::createMessageRow(int index, QWidget *parent, int width)
{
    const Row &row = m_rows[m_order.at(index)];
    const ChatMessage &message = row.inputs.message;
    // Its time label is worked out only now: each one reads the time zone.
    const ChatMessageTimeInfo time = formatChatMessageTime(windowTexts(this), message.createdAt, row.first,
                                                           windowLocaleName(this), row.previousAt, m_now());
    auto *item = new ChatMessageItem(row.inputs, row.actions, parent, width);
    item->setTime(time);
    if (const std::optional<QByteArray> key = heightKey(row, time.visible, width)) {
        item->setProperty(kHeightKeyProperty, *key);
        item->setProperty(kHeightWidthProperty, width);
    }
    // Shown at once, so its height counts what it holds; it is placed before anything paints. At
    // the width it will stand at: shown at a widget's first size, its layout laid every text out
    // at that width and then again at the row's.
    if (width > 0)
        item->resize(width, item->height());
    item->show();
    return item;
}

void ChatMessageList::releaseMessageRow(QWidget *row)
{
    // A row leaving at the width it was built for tells its height for the next time it comes.
    const QByteArray key = row ? row->property(kHeightKeyProperty).toByteArray() : QByteArray();
    if (!key.isEmpty() && row->width() == row->property(kHeightWidthProperty).toInt()) {
        if (m_knownHeights.size() >= kKnownHeightsMax)
            m_knownHeights.clear();
        m_knownHeights.insert(key, row->height());
    }
    retireRow(row);
}

void ChatMessageList::retireRow(QWidget *widget)
{
    if (!widget)
        return;
    QList<QPointer<ChatMarkdown>> texts;
    for (ChatMarkdown *markdown : widget->findChildren<ChatMarkdown *>()) {
        if (markdown->sectionCount() > 1)
            texts.append(markdown);
    }
    // Deleting a screen of rows (a conversation switched away) costs as much as building the next
    // one, and hiding a long reply's thousands of widgets, or letting its texts go, each take longer
    // than a frame: the row leaves the screen and input now (above the column's top, where no
    // scroll brings it, and without the keyboard) and goes in the turns after; a long reply's row
    // is hidden first, then its texts drop their blocks a section a turn before the row goes.
    if (QWidget *focus = QApplication::focusWidget(); focus && widget->isAncestorOf(focus))
        focus->clearFocus();
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->move(widget->x(), -widget->height() - 1 - m_scroll->verticalScrollBar()->value());
    // The message's own names belong to its next row, should it come back before this one goes.
    widget->setObjectName(QString());
    if (auto *item = qobject_cast<ChatMessageItem *>(widget))
        item->bubble()->setObjectName(QString());
    const Retired::Step step = texts.isEmpty() ? Retired::Step::waitDropped : Retired::Step::hide;
    m_retired.push_back({widget, std::move(texts), step});
    m_retireTimer->start();
}

void ChatMessageList::deleteRetired()
{
    // One long step a turn (a hide or a text let go), however many rows wait; rows that wait for
    // nothing go a few milliseconds' worth a turn.
    QElapsedTimer turn;
    turn.start();
    bool stepped = false;
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if (it->row && it->step != Retired::Step::waitDropped) {
            if (!stepped) {
                stepped = true;
                if (it->step == Retired::Step::hide) {
                    it->row->hide();
                    it->step = Retired::Step::letGo;
                } else {
                    for (const QPointer<ChatMarkdown> &markdown : std::as_const(it->texts)) {
                        if (markdown)
                            markdown->setData(QString());
                    }
                    it->step = Retired::Step::waitDropped;
                }
            }
            ++it;
            continue;
        }
        const auto dropping = [](const QPointer<ChatMarkdown> &m) { return m && m->isDropping(); };
        if (it->row
            && (std::any_of(it->texts.cbegin(), it->texts.cend(), dropping) || turn.elapsed() >= kRetireSliceMs)) {
            ++it;
            continue;
        }
        delete it->row.data();
        it = m_retired.erase(it);
    }
    if (!m_retired.empty())
        m_retireTimer->start();
}

ChatBubble *ChatMessageList::bubbleFor(const QString &localId) const
{
    const ChatMessageItem *item = itemAt(m_index.value(localId, -1));
    return item ? item->bubble() : nullptr;
}

QList<ChatBubble *> ChatMessageList::bubbles() const
{
    QList<ChatBubble *> list;
    for (int i = 0; i < m_order.size(); ++i) {
        if (const ChatMessageItem *item = itemAt(i))
            list.append(item->bubble());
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
}

} // namespace vexo
