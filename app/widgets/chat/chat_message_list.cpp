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
#include "widgets/chat/chat_message_item.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/chat_scroll_to_bottom_button.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QApplication>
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

bool showsTheSame(const ChatBubbleInputs &a, const ChatBubbleInputs &b)
{
    return a.message.text == b.message.text && a.message.blocks == b.message.blocks
        && a.message.attachments.size() == b.message.attachments.size() && a.isStreaming == b.isStreaming
        && a.statusText == b.statusText && a.feedback == b.feedback && a.scheduleCardsActive == b.scheduleCardsActive;
}

// The messages' column: rows stand where the list places them; a built row that asks for another
// height tells the list.
class ChatRowColumn : public QWidget
{
public:
    ChatRowColumn(std::function<void()> onRowsAsked, QWidget *parent)
        : QWidget(parent)
        , m_onRowsAsked(std::move(onRowsAsked))
    {
        setObjectName(QStringLiteral("chat-message-column"));
        setAttribute(Qt::WA_StaticContents); // paints nothing; its rows stand from its top
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The scroll content takes its height from its column's height for its width.
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int) const override { return minimumHeight(); }
    [[nodiscard]] QSize sizeHint() const override { return {0, minimumHeight()}; }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            m_onRowsAsked();
        return QWidget::event(event);
    }

private:
    std::function<void()> m_onRowsAsked;
};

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
    m_rowColumn = new ChatRowColumn([this] { remeasureRows(); }, m_scroll->widget());
    m_scroll->column()->addWidget(m_rowColumn);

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
    connect(m_buildNearView, &QTimer::timeout, this, &ChatMessageList::layoutRows);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_buildNearView, qOverload<>(&QTimer::start));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, m_buildNearView, qOverload<>(&QTimer::start));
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
    const int width = columnWidth();
    QStringList order;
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
        if (row.row) {
            row.row->bubble()->setActions(row.actions);
            row.row->bubble()->setInputs(in);
            row.row->setTime(formatChatMessageTime(s, message.createdAt, i == 0, locale, previous, now));
        } else if (!same) {
            // A row never built stands at an estimate until it comes near the screen.
            row.height = estimatedRowHeight(in, i == 0, width);
            row.measuredWidth = -1;
        }
        row.inputs = std::move(in);
    }
    // Rows of messages that left the list go; the rest stand in the session's order.
    const QSet<QString> kept(order.cbegin(), order.cend());
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!kept.contains(it.key())) {
            retireRow(*it);
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    m_order = order;
    layoutRows();
}

int ChatMessageList::columnWidth() const
{
    const int viewport = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    // The column is centred with equal sides, so an odd excess leaves it one pixel wider.
    const int side = std::max(0, (viewport - ChatMessageScrollArea::kContentMaxWidth) / 2);
    return std::max(1, viewport - 2 * side);
}

int ChatMessageList::measure(const Row &row, int width) const
{
    QWidget *w = row.row;
    return std::max(0, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
}

void ChatMessageList::buildRow(Row &row)
{
    const ChatMessage &message = row.inputs.message;
    // Its time label is worked out only now: each one reads the time zone.
    const ChatMessageTimeInfo time = formatChatMessageTime(windowTexts(this), message.createdAt, row.first,
                                                           localeNameOf(this), row.previousAt, m_now());
    row.row = new ChatMessageItem(row.inputs, row.actions, m_rowColumn);
    row.row->installEventFilter(this);
    row.row->setTime(time);
    // Shown at once, so its height counts what it holds; it is placed before anything paints.
    row.row->show();
}

void ChatMessageList::retireRow(Row &row)
{
    QWidget *widget = row.row;
    row.row = nullptr;
    if (!widget)
        return;
    widget->removeEventFilter(this);
    QList<QPointer<ChatMarkdown>> texts;
    for (ChatMarkdown *markdown : widget->findChildren<ChatMarkdown *>()) {
        if (markdown->sectionCount() > 1)
            texts.append(markdown);
    }
    if (texts.isEmpty()) {
        delete widget;
        return;
    }
    // Hiding a long reply's thousands of widgets, and letting its texts go, each take longer than
    // a frame: the row leaves the screen and input now (out of the column, without the keyboard),
    // is hidden next turn, then its texts drop their blocks a section a turn before the row goes.
    if (QWidget *focus = QApplication::focusWidget(); focus && widget->isAncestorOf(focus))
        focus->clearFocus();
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->move(widget->x(), -widget->height() - 1);
    m_retired.push_back({widget, std::move(texts), Retired::Step::hide});
    m_retireTimer->start();
}

void ChatMessageList::deleteRetired()
{
    // One long step a turn (a hide or a text let go), however many rows wait.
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
        if (it->row && std::any_of(it->texts.cbegin(), it->texts.cend(), dropping)) {
            ++it;
            continue;
        }
        delete it->row.data();
        it = m_retired.erase(it);
    }
    if (!m_retired.empty())
        m_retireTimer->start();
}

bool ChatMessageList::keepsBuilt(const Row &row) const
{
    if (row.inputs.isStreaming)
        return true;
    const QWidget *focus = QApplication::focusWidget();
    return focus && row.row && row.row->isAncestorOf(focus);
}

void ChatMessageList::changeHeight(Row &row, int height, double below, double &shown)
{
    const int old = row.height;
    row.height = height;
    if (height == old || !row.placed)
        return;
    // A reader at the newest end stays there. Otherwise a row that starts on the screen or under it
    // keeps what stands above it, which the reader looks at, where it is, and so does a streaming
    // reply that ends there (it grows at its end); any other row moves only what is above it.
    const int viewport = m_scroll->viewport()->height();
    const bool startsShown = below + old <= shown + viewport;
    const bool endsShown = below < shown + viewport;
    if (shown >= 0.5 && (startsShown || (row.inputs.isStreaming && endsShown))) {
        m_scroll->keepShownOver(height - old);
        shown += height - old;
    }
}

void ChatMessageList::layoutRows()
{
    const int width = columnWidth();
    const bool newWidth = width != m_width;
    m_width = width;
    const int viewport = m_scroll->viewport()->height() > 0 ? m_scroll->viewport()->height() : height();
    // Read from the newest end: a row's distance from the end is the height of the rows below it.
    constexpr int kBottomMargin = 16;
    double shown = std::max(0.0, m_scroll->keptPixels() - kBottomMargin);
    // A page of messages (what a conversation opens with, or an older page) is measured at once,
    // so the content has its height from the start; only more than that waits at estimates.
    constexpr int kMeasuredAtOnce = 24;
    int unmeasured = 0;
    for (const QString &id : std::as_const(m_order)) {
        const Row &row = m_rows[id];
        unmeasured += !row.row && row.measuredWidth != width ? 1 : 0;
    }
    const bool measureAll = unmeasured <= kMeasuredAtOnce;
    // Rows on screen are built in this step; those only near it a few milliseconds' worth a turn.
    constexpr qint64 kNearSliceMs = 8;
    QElapsedTimer clock;
    clock.start();
    bool nearLeft = false;
    double below = 0;
    for (qsizetype i = m_order.size(); i-- > 0;) {
        Row &row = m_rows[m_order.at(i)];
        if (newWidth && !row.row && row.measuredWidth != width) {
            row.height = estimatedRowHeight(row.inputs, row.first, width);
            row.measuredWidth = -1;
        }
        // Rows within a screen of what is shown get their bubbles, the newest first, so a built
        // row's own height counts for the rows above it; rows three screens away let theirs go.
        const bool near = below < shown + 2.0 * viewport && below + row.height > shown - viewport;
        const bool far = below >= shown + 4.0 * viewport || below + row.height <= shown - 3.0 * viewport;
        const bool onScreen = below < shown + viewport && below + row.height > shown;
        if (!row.row && (onScreen || (measureAll && row.measuredWidth != width))) {
            buildRow(row);
            row.measuredWidth = -1; // what it holds now, in the window's style now
        } else if (!row.row && near) {
            if (clock.elapsed() < kNearSliceMs) {
                buildRow(row);
                row.measuredWidth = -1;
            } else {
                nearLeft = true;
            }
        }
        if (row.row && (row.measuredWidth != width || newWidth)) {
            row.measuredWidth = width;
            changeHeight(row, measure(row, width), below, shown);
        }
        if (row.row && far && !keepsBuilt(row))
            retireRow(row);
        below += row.height;
    }
    if (nearLeft)
        m_buildNearView->start();
    placeRows();
}

void ChatMessageList::remeasureRows()
{
    if (m_width < 0)
        return;
    double shown = std::max(0.0, m_scroll->keptPixels() - 16);
    double below = 0;
    bool changed = false;
    for (qsizetype i = m_order.size(); i-- > 0;) {
        Row &row = m_rows[m_order.at(i)];
        if (row.row) {
            const int height = measure(row, m_width);
            changed = changed || height != row.height;
            changeHeight(row, height, below, shown);
        }
        below += row.height;
    }
    if (changed)
        placeRows();
}

void ChatMessageList::placeRows()
{
    int top = 0;
    for (const QString &id : std::as_const(m_order)) {
        Row &row = m_rows[id];
        row.placed = true;
        if (row.row) {
            const QRect box(0, top, m_width, row.height);
            if (row.row->geometry() != box)
                row.row->setGeometry(box);
            if (row.row->isHidden())
                row.row->show();
        }
        top += row.height;
    }
    if (m_rowColumn->minimumHeight() == top && m_rowColumn->maximumHeight() == top)
        return;
    m_rowColumn->setFixedHeight(top);
    // The content takes the new height and the range follows in this step, so the reader's place
    // is kept against the heights just measured, not a turn later against older ones.
    for (QWidget *w = m_rowColumn->parentWidget(); w && w != m_scroll->viewport(); w = w->parentWidget()) {
        if (w->layout())
            w->layout()->activate();
    }
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &request);
}

ChatBubble *ChatMessageList::bubbleFor(const QString &localId) const
{
    const auto it = m_rows.constFind(localId);
    return it == m_rows.cend() || !it->row ? nullptr : it->row->bubble();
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

bool ChatMessageList::eventFilter(QObject *watched, QEvent *event)
{
    // A built row's content asked for another height.
    if (event->type() == QEvent::LayoutRequest && watched->parent() == m_rowColumn)
        remeasureRows();
    return QWidget::eventFilter(watched, event);
}

void ChatMessageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeJumpButton();
    m_buildNearView->start();
}

} // namespace vexo
