/*
 * Shows one chat message, either as a question widget or as a reply made of head, blocks and foot.
 * New data enters through setInputs, which compares per-part signatures with those of the last
 * build and replaces just the parts that differ; growing text goes into the existing Markdown
 * widgets instead. Parts that leave the screen may be kept hidden until a timer has let their long
 * texts shrink. The bubble has no layout of its own, so it measures and places its body itself.
 * Copied text can be taken from the shown widgets or worked out from the data without a bubble.
 */
#include "widgets/chat/chat_bubble.h"

#include "generated/l10n.h"
#include "services/chat/chat_bubble_format.h"
#include "services/chat/render/chat_markdown_copied_text.h"
#include "services/chat/render/chat_reply_card_rules.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/cards/chat_reply_card.h"
#include "widgets/chat/chat_connector_status_block.h"
#include "widgets/chat/chat_diagram_view.h"
#include "widgets/chat/chat_reply_notice_card.h"
#include "widgets/chat/chat_response_actions.h"
#include "widgets/chat/chat_sources_chip.h"
#include "widgets/chat/chat_streaming_cursor.h"
#include "widgets/chat/chat_thought_section.h"
#include "widgets/chat/chat_user_message.h"
#include "widgets/chat/chat_image_tiles.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace vexo {

namespace {

constexpr int kUserMaxWidth = 556;
// The room above and below a message's body.
constexpr int kBodyMargin = 8;

// Joins type and subtype for the signature. A missing subtype and an empty one give the same key,
// for example "text/".
QString blockKind(const ChatContentBlock &block)
{
    return block.type + QLatin1Char('/') + block.subType.value_or(QString());
}

// Drops progress blocks. Positions in this filtered list are the keys of m_markdown and
// m_thoughtExpanded, so code that uses those maps must count in this list and not in
// message.blocks.
QList<ChatContentBlock> visibleBlocksOf(const ChatMessage &message)
{
    QList<ChatContentBlock> visible;
    for (const ChatContentBlock &block : message.blocks) {
        if (!block.hasSubType(QLatin1String("progress")))
            visible.append(block);
    }
    return visible;
}

} // namespace

// Condenses the inputs into one string per part; an unchanged string means that part's widgets can
// stay. Anything that alters a part's structure has to be reflected here, or setInputs will keep
// the old widgets. Text that can be updated in place is left out on purpose, since including it
// would rebuild the blocks with each streamed piece.
ChatBubble::Signatures ChatBubble::signaturesOf(const ChatBubbleInputs &in)
{
    const QList<ChatContentBlock> visible = visibleBlocksOf(in.message);
    const std::optional<QString> status = chatReplyStatusText(in.message, in.isStreaming, in.statusText);
    Signatures out;
    // The 0x1f separator is a control character, which keeps neighbouring fields from running
    // together: "a" with "bc" differs from "ab" with "c". The "-" tells a missing status from an
    // empty one.
    out.head = QStringList{in.agentType.value_or(QString()), in.conversationMode.value_or(QString()),
                           status.value_or(QStringLiteral("-"))}
                   .join(QChar(0x1f));
    QStringList blocks;
    bool thoughts = false;
    for (const ChatContentBlock &block : visible) {
        thoughts = thoughts || block.isThought();
        // Plain text blocks contribute just their kind, because setInputs can pass new text to
        // their Markdown. The other kinds contribute their text too, so a change to it builds the
        // blocks again.
        blocks.append(block.isThought() || block.isError() || block.isCard() || block.isSources()
                    || block.type != QLatin1String("text")
                ? blockKind(block) + block.text + QString::number(block.extra ? block.extra->size() : 0)
                : blockKind(block));
    }
    // A thought shows whether it is still thinking; without blocks the reply shows its text, or
    // while it streams with nothing yet, the waiting spinner.
    if (thoughts)
        blocks.append(QString::number(in.isStreaming));
    // Without visible blocks, one word records which of three forms buildBlocks will take: nothing
    // because the head shows a status, a waiting spinner, or the message text. The conditions must
    // stay in step with the branches there.
    if (visible.isEmpty())
        blocks.append(status ? QStringLiteral("status")
                : in.isStreaming && (in.message.text.isEmpty() || in.message.text == QLatin1String("..."))
                ? QStringLiteral("waiting")
                : QStringLiteral("text"));
    blocks.append(in.authorizingConnectorApp.value_or(QString()));
    out.blocks = blocks.join(QChar(0x1f));
    // The feedback is not part of it: the action row shows a new one in place, keeping its focus.
    out.foot = QStringList{QString::number(in.isStreaming && !visible.isEmpty()),
                           QString::number(shouldShowChatResponseActions(in.message, in.isStreaming)),
                           QString::number(in.message.blocks.isEmpty())}
                   .join(QChar(0x1f));
    return out;
}

namespace {

// Lets setInputs return early when nothing compared has changed. A field missing from this list
// can change without the bubble noticing, so an input that affects the display belongs here as
// well.
bool sameChatBubbleInputs(const ChatBubbleInputs &a, const ChatBubbleInputs &b)
{
    const ChatMessage &x = a.message;
    const ChatMessage &y = b.message;
    return x.id == y.id && x.messageId == y.messageId && x.role == y.role && x.text == y.text
        && x.createdAt == y.createdAt && x.blocks == y.blocks && x.attachments == y.attachments
        && a.isStreaming == b.isStreaming && a.statusText == b.statusText && a.agentType == b.agentType
        && a.conversationMode == b.conversationMode && a.feedback == b.feedback
        && a.scheduleCardsActive == b.scheduleCardsActive && a.authorizingConnectorApp == b.authorizingConnectorApp;
}

QWidget *replyBadge(const QString &label, const VexoColor &tint, QWidget *parent)
{
    auto *pill = new QWidget(parent);
    pill->setObjectName(QStringLiteral("chat-badge"));
    pill->setAttribute(Qt::WA_StyledBackground);
    // The selector names the pill, so its border is not inherited by the icon and text inside.
    // HexArgb keeps the tint's alpha, which a plain colour name would lose.
    pill->setStyleSheet(
        QStringLiteral("#chat-badge{border:1px solid %1;border-radius:9px;}").arg(tint.toQColor().name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(4);
    auto *icon = new VexoIcon(QStringLiteral("assets/icons/vexo/sparkles.svg"), pill);
    icon->setSize(12);
    icon->setColor(tint);
    row->addWidget(icon);
    auto *text = new VexoText(
        label, { .variant = VexoTextVariant::micro, .weight = VexoTextWeight::semibold, .color = tint }, pill);
    row->addWidget(text);
    return pill;
}

} // namespace

// The first build runs here, before the widget is visible, so texts are laid out for shownWidth
// instead of the widget's provisional size. The language follower is attached after that build,
// when there are parts for it to replace.
ChatBubble::ChatBubble(ChatBubbleInputs inputs, ChatBubbleActions actions, QWidget *parent, int shownWidth)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
    , m_shownWidth(shownWidth)
{
    setObjectName(QStringLiteral("chat-bubble-") + m_inputs.message.id);
    // It paints nothing itself: a reply that grows paints only what it added and what moved.
    setAttribute(Qt::WA_StaticContents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells an enclosing layout to ask heightForWidth, since wrapped text changes height with
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Interval zero with a single shot means one pass per turn of the event loop; deleteRetired
    // starts it again while work remains.
    m_retireTimer.setSingleShot(true);
    m_retireTimer.setInterval(0);
    connect(&m_retireTimer, &QTimer::timeout, this, [this] { deleteRetired(); });
    rebuild();
    followWindowTexts(this, [this] { followLanguage(); });
}

// Builds again what holds catalogue text. The inputs have not changed, so the signatures in
// m_built remain valid and are not touched.
void ChatBubble::followLanguage()
{
    if (m_inputs.message.role == MessageRole::user || !m_blocks) {
        // The question's text built again keeps what was selected of it.
        const QVariantList kept = keptSelectionOf(this);
        rebuild();
        if (!kept.isEmpty())
            giveBackSelection(this, kept);
        return;
    }
    buildHead();
    // A reply's Markdown texts hold no catalogue text of their own (their pictures' notes follow
    // by themselves): a long answer keeps its laid-out blocks; other blocks (thoughts, files,
    // cards) are built again in the new language.
    if (m_blocks->layout()->count() != m_markdown.size()) {
        const QVariantList kept = keptSelectionOf(m_blocks);
        buildBlocks();
        if (!kept.isEmpty())
            giveBackSelection(m_blocks, kept);
    }
    buildFoot();
}

ChatBubble::~ChatBubble() = default;

// Falls back to the size hint for a widget whose height does not depend on its width.
int heightAtWidth(const QWidget &widget, int width)
{
    return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
}

int ChatBubble::heightForWidth(int width) const
{
    return heightAtWidth(*m_body, width) + 2 * kBodyMargin;
}

// Takes the body's preferred width first and then the height the text needs at that width, so both
// values describe the same wrapping.
QSize ChatBubble::sizeHint() const
{
    const int width = m_body->sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize ChatBubble::minimumSizeHint() const
{
    const int width = m_body->minimumSizeHint().width();
    return {width, heightForWidth(width)};
}

// Leaves 8 pixels above and below the body, the same amount heightForWidth adds. The clamp matters
// while the bubble is shorter than 16 pixels, when the height would become negative.
void ChatBubble::placeBody()
{
    m_body->setGeometry(0, kBodyMargin, width(), std::max(0, height() - 2 * kBodyMargin));
}

bool ChatBubble::event(QEvent *event)
{
    // The body asked for another size: placed again, and the message asked to measure the bubble,
    // as a layout does.
    if (event->type() == QEvent::LayoutRequest) {
        placeBody();
        updateGeometry();
    }
    return QWidget::event(event);
}

void ChatBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBody();
}

// Before it is shown the bubble's own width is not yet the one the list will give it, so the width
// passed to the constructor is used to avoid a second layout of the text.
int ChatBubble::textWidth() const
{
    // The column has no side margins: its texts are as wide as the bubble.
    return isVisible() ? width() : m_shownWidth;
}

// Creates the widget without registering it. The caller must put it into m_markdown under the
// right key if later text should reach it.
ChatMarkdown *ChatBubble::columnMarkdown(const QString &text, QWidget *parent) const
{
    return new ChatMarkdown(text, false, parent, textWidth());
}

// Builds nothing. Handlers that look into m_actions when called pick up the new set at once, while
// the schedule card's handler is copied at build time and stays until the blocks are built again.
void ChatBubble::setActions(ChatBubbleActions actions)
{
    m_actions = std::move(actions);
}

// Returns a function that reads onRetry when it is called, so a button built earlier follows a
// later setActions.
std::function<void()> ChatBubble::currentRetry()
{
    return [this] {
        if (m_actions.onRetry)
            m_actions.onRetry();
    };
}

// While a plain text reply streams, its signatures stay equal and the new text simply goes to
// setData. When streaming ends the foot's signature changes, which removes the cursor. A change to
// either side of a question always rebuilds everything, because questions have no separate parts.
void ChatBubble::setInputs(ChatBubbleInputs inputs)
{
    if (sameChatBubbleInputs(inputs, m_inputs))
        return;
    // Both roles are checked before the move: a bubble changing from question to reply, or back,
    // also needs a new body.
    const bool user = inputs.message.role == MessageRole::user || m_inputs.message.role == MessageRole::user;
    m_inputs = std::move(inputs);
    if (user) {
        rebuild();
        return;
    }
    const Signatures next = signaturesOf(m_inputs);
    if (next.head != m_built.head)
        buildHead();
    if (next.blocks != m_built.blocks) {
        buildBlocks();
    } else {
        const QList<ChatContentBlock> visible = visibleBlocksOf(m_inputs.message);
        for (auto it = m_markdown.cbegin(); it != m_markdown.cend(); ++it) {
            if (!it.value())
                continue;
            // Key -1 stands for the message's own text; other keys are positions among the visible
            // blocks. A position past the end yields empty text instead of an invalid access.
            const QString text = it.key() < 0 ? m_inputs.message.text
                                              : (it.key() < visible.size() ? visible.at(it.key()).text : QString());
            // Skipping equal text spares the unchanged blocks of a long reply from being processed
            // again.
            if (it.value()->data() != text)
                it.value()->setData(text);
        }
    }
    if (next.foot != m_built.foot)
        buildFoot();
    else if (m_actionsRow)
        m_actionsRow->setReply(m_inputs.message, m_inputs.feedback);
    m_built = next;
}

// Starts over with a fresh body. Parts already retired are children of the bubble, not of the
// body, and therefore survive. Remembered thought folding is kept too.
void ChatBubble::rebuild()
{
    delete m_body;
    // Deleting the body deleted its parts. The pointers must be cleared before buildHead and the
    // others run, since replacePart would otherwise remove and retire widgets that no longer
    // exist.
    m_head = m_blocks = m_foot = nullptr;
    m_markdown.clear();
    m_actionsRow = nullptr;
    m_body = new QWidget(this);
    m_body->setAttribute(Qt::WA_StaticContents);
    placeBody();
    if (m_inputs.message.role == MessageRole::user) {
        auto *row = new QHBoxLayout(m_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        // Limits a question to three quarters of the window, at most 556: a 600-pixel window gives
        // 450, a 1000-pixel one gives 556 rather than 750.
        const int maxWidth = std::min(kUserMaxWidth, int((window() ? window()->width() : 800) * 0.75));
        auto *user = new ChatUserMessage(
            m_inputs.message, m_actions.onEdit, m_actions.onDelete, maxWidth, m_body, m_actions.onOpenFile);
        row->addWidget(user);
        m_built = {};
    } else {
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        buildHead();
        buildBlocks();
        buildFoot();
        m_built = signaturesOf(m_inputs);
    }
    // Built whole before it shows: its parts come on screen together, laid out at its width.
    if (isVisible())
        m_body->show();
    updateGeometry();
}

void ChatBubble::showPart(QWidget *part, bool shown)
{
    // An empty part takes no gap in the body. Showing a part lays it out at once, at whatever
    // size it has then: a bubble not yet shown leaves that to its own showing, at its width.
    if (!shown)
        part->hide();
    else if (m_body->isVisible())
        part->show();
}

// Puts an empty part with its own column at position 0, 1 or 2 for head, blocks and foot. The old
// part leaves the layout first, so the position counts the remaining parts correctly. The caller
// fills the new part and then calls showPart.
QWidget *ChatBubble::replacePart(QWidget *old, int position)
{
    auto *part = new QWidget(m_body);
    part->setAttribute(Qt::WA_StaticContents);
    auto *column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *body = static_cast<QVBoxLayout *>(m_body->layout());
    if (old) {
        body->removeWidget(old);
        retire(old);
    }
    body->insertWidget(position, part);
    return part;
}

void ChatBubble::retire(QWidget *part)
{
    // A long reply's blocks take longer to delete than a frame: the part leaves the screen now and
    // its texts drop their blocks a section a turn, before the part itself goes.
    part->hide();
    Retired retired{part, {}};
    for (ChatMarkdown *markdown : part->findChildren<ChatMarkdown *>()) {
        // Texts with a single section are cheap enough to go with the part. If no longer text is
        // found, the part is deleted at once and the timer is not involved.
        if (markdown->sectionCount() > 1) {
            markdown->setData(QString());
            retired.texts.append(markdown);
        }
    }
    if (retired.texts.isEmpty()) {
        delete part;
        return;
    }
    // Out of the body, so that what the bubble shows is all its body holds.
    part->setParent(this);
    m_retired.push_back(std::move(retired));
    m_retireTimer.start();
}

// Goes through the waiting parts once. A part with a text still dropping its blocks stays for the
// next turn; the rest are deleted and erased. If a part has already gone, the delete does nothing
// and just the entry is removed.
void ChatBubble::deleteRetired()
{
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        const auto dropping = [](const QPointer<ChatMarkdown> &m) { return m && m->isDropping(); };
        if (it->part && std::any_of(it->texts.cbegin(), it->texts.cend(), dropping)) {
            ++it;
            continue;
        }
        delete it->part.data();
        it = m_retired.erase(it);
    }
    if (!m_retired.empty())
        m_retireTimer.start();
}

// Shows mode and agent badges in one row and the status with a spinner below. With neither present
// the part remains in place but hidden, so positions 1 and 2 stay correct for the others.
void ChatBubble::buildHead()
{
    QWidget *part = replacePart(m_head, 0);
    m_head = part;
    auto *column = static_cast<QVBoxLayout *>(part->layout());
    const S s = windowTexts(this);
    const VexoColors &colors = vexo(this);
    const std::optional<QString> status
        = chatReplyStatusText(m_inputs.message, m_inputs.isStreaming, m_inputs.statusText);
    const QString mode = m_inputs.conversationMode.value_or(QString());
    const QString agent = m_inputs.agentType.value_or(QString());
    if (!mode.isEmpty() || !agent.isEmpty()) {
        auto *badges = new QHBoxLayout;
        badges->setSpacing(6);
        if (!mode.isEmpty())
            badges->addWidget(replyBadge(chatModeBadgeLabel(s, mode), colors.statusConnection, part));
        if (!agent.isEmpty())
            badges->addWidget(replyBadge(agent, colors.statusMemory, part));
        badges->addStretch(1);
        column->addLayout(badges);
    }
    if (status) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *spinner = new VexoSpinner(part);
        spinner->setSize(14);
        row->addWidget(spinner);
        auto *text
            = new VexoText(*status, { .variant = VexoTextVariant::body, .tone = VexoTextTone::secondary }, part);
        text->setObjectName(QStringLiteral("chat-status-row"));
        text->setAccessibleName(*status);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    showPart(part, column->count() > 0);
}

// Fills the middle part from the visible blocks, or from the message text when there are none. The
// Markdown map is cleared first because its widgets belong to the part just retired.
void ChatBubble::buildBlocks()
{
    QWidget *part = replacePart(m_blocks, 1);
    m_blocks = part;
    m_markdown.clear();
    auto *column = static_cast<QVBoxLayout *>(part->layout());
    const ChatMessage &message = m_inputs.message;
    const QList<ChatContentBlock> visible = visibleBlocksOf(message);
    if (!visible.isEmpty()) {
        // Consecutive pictures share one row; an image without an address to open is shown as text.
        QList<ChatImageItem> run;
        int runStart = -1;
        // Emits the pictures collected so far. It must run before a block of another kind is
        // added, or the pictures would move behind it. For text, image, image, text the two images
        // are collected from index 1 and emitted when index 3 is reached.
        const auto flush = [&] {
            if (run.size() == 1) {
                // A lone picture that fails shows its block's text in its place, as a body block would.
                const int index = runStart;
                const QString text = visible.at(index).text;
                // Index and text are captured by value because the list they come from ends with
                // this call, while the picture may fail later. Registering the Markdown lets
                // setInputs reach it afterwards.
                column->addWidget(createChatReplyImageRun(run, part, [this, index, text](QWidget *holder) -> QWidget * {
                    if (text.isEmpty())
                        return nullptr;
                    ChatMarkdown *markdown = columnMarkdown(text, holder);
                    m_markdown.insert(index, markdown);
                    return markdown;
                }));
            } else if (!run.isEmpty()) {
                column->addWidget(createChatReplyImageRun(run, part));
            }
            run.clear();
        };
        for (int i = 0; i < visible.size(); ++i) {
            const ChatContentBlock &block = visible.at(i);
            if (block.type == QLatin1String("image")) {
                if (const std::optional<ChatImageItem> image = chatReplyImageItem(block)) {
                    if (run.isEmpty())
                        runStart = i;
                    run.append(*image);
                    continue;
                }
            }
            flush();
            if (QWidget *w = blockWidget(block, i))
                column->addWidget(w);
        }
        // Needed for pictures at the end of the reply, which no later block would flush.
        flush();
    } else if (!chatReplyStatusText(message, m_inputs.isStreaming, m_inputs.statusText)) {
        const QString text = message.text;
        if (m_inputs.isStreaming && (text.isEmpty() || text == QLatin1String("..."))) {
            auto *spinner = new VexoSpinner(part);
            spinner->setObjectName(QStringLiteral("chat-reply-waiting"));
            spinner->setSize(14);
            column->addWidget(spinner, 0, Qt::AlignLeft);
        } else {
            auto *markdown = columnMarkdown(text, part);
            // Block positions start at 0, so -1 cannot collide with one.
            m_markdown.insert(-1, markdown);
            column->addWidget(markdown);
        }
    }
    showPart(part, column->count() > 0);
}

// Works from the data alone, without a built bubble. Its branches follow those of buildBlocks and
// blockWidget, in an order that treats a block the same way; a new kind of block needs handling in
// both places. The window supplies the language and is the parent of widgets built briefly for
// their text.
QString ChatBubble::copiedTextOf(const ChatBubbleInputs &inputs, QWidget *window)
{
    const ChatMessage &message = inputs.message;
    if (message.role == MessageRole::user)
        return ChatUserMessage::copiedTextOf(message);
    // The blocks in the order buildBlocks shows them, then the action row's sources chip.
    const S s = windowTexts(window);
    QStringList texts;
    const auto add = [&texts](const QString &text) {
        if (!text.isEmpty())
            texts.append(text);
    };
    const auto markdown = [&add](const QString &text) { add(chatMarkdownCopiedText(text, false)); };
    // Some cards compose their text while being built, so one is created, read and deleted again
    // at the end of this expression.
    const auto builtAside = [&add](QWidget *built) { add(wholeTextOf(std::unique_ptr<QWidget>(built).get())); };
    const auto quotaNotice = [&builtAside, window] {
        builtAside(new ChatReplyNoticeCard(ChatReplyNoticeCard::Kind::quota, {}, std::nullopt, window));
    };
    const QList<ChatContentBlock> visible = visibleBlocksOf(message);
    if (visible.isEmpty()) {
        const bool waiting = inputs.isStreaming && (message.text.isEmpty() || message.text == QLatin1String("..."));
        if (!waiting && !chatReplyStatusText(message, inputs.isStreaming, inputs.statusText))
            markdown(message.text);
    }
    for (const ChatContentBlock &block : visible) {
        if (block.isThought()) {
            // Folded, as a bubble built anew shows it unless it is still thinking.
            const std::optional<qint64> end = readThoughtTimestampMs(block.extraValue(QLatin1String("endTime")));
            const bool isThinking = !end && inputs.isStreaming;
            add(ChatThoughtSection::headerTextOf(
                s, isThinking, readThoughtTimestampMs(block.extraValue(QLatin1String("startTime"))), end));
            if (isThinking)
                add(block.text);
        } else if (block.isBubble()) {
            markdown(block.text);
        } else if (block.isError()) {
            builtAside(new ChatReplyNoticeCard(
                ChatReplyNoticeCard::Kind::failure, {}, chatReplyFailureDetail(block), window));
        } else if (block.isCard()) {
            if (isInsufficientPointsNotice(block))
                quotaNotice();
            else if (const std::optional<QString> card = chatReplyCardCopiedText(block, window))
                add(*card);
            else
                markdown(block.text);
        } else if (block.isConnectorStatus()) {
            const QList<ChatConnectorStatusItem> items = ChatConnectorStatusItem::listFromExtra(block.extra);
            if (!items.isEmpty())
                builtAside(new ChatConnectorStatusBlock(items, {}, inputs.authorizingConnectorApp, window));
        } else if (block.isGraph()) {
            if (!block.text.isEmpty())
                add(ChatDiagramView::copiedTextOf(cleanChatDiagramText(block.text)));
        } else if (block.isTitle()) {
            add(block.text);
        } else if (block.isSources() || block.type == QLatin1String("file")
                   || block.type == QLatin1String("audio")
                   || (block.type == QLatin1String("image") && chatReplyImageItem(block))) {
            continue; // nothing of theirs is selectable text
        } else if (isInsufficientPointsNotice(block)) {
            markdown(block.text);
            quotaNotice();
        } else {
            markdown(block.text);
        }
    }
    // The sources chip sits in the action row, so its text comes last and under the same condition
    // that shows the row.
    if (shouldShowChatResponseActions(message, inputs.isStreaming)) {
        const ChatReplySources sources = chatReplySources(message.blocks);
        if (!sources.items.isEmpty())
            texts.append(ChatSourcesChip::textsOf(s, sources.items.size()));
    }
    return texts.join(u'\n');
}

// Reads what the widgets show, part by part, and leaves out hidden parts. The helper handles
// Markdown itself and returns nothing for other widgets, leaving those to wholeTextOf.
QString ChatBubble::copiedText() const
{
    const auto parsed = [](QWidget *widget) -> std::optional<QString> {
        const auto *markdown = qobject_cast<const ChatMarkdown *>(widget);
        if (!markdown)
            return std::nullopt;
        // During parsing the finished blocks may lag behind the source, so the text is then
        // derived from the raw data.
        return markdown->isParsing() ? chatMarkdownCopiedText(markdown->data(), false)
                                     : chatMarkdownCopiedText(markdown->blocks());
    };
    if (!m_head) // a question
        return wholeTextOf(m_body, parsed);
    QStringList texts;
    for (QWidget *part : {m_head, m_blocks, m_foot}) {
        if (part && !hiddenWithin(part)) {
            if (QString text = wholeTextOf(part, parsed); !text.isEmpty())
                texts.append(text);
        }
    }
    return texts.join(u'\n');
}

// Adds the streaming cursor and the action row independently of each other. m_actionsRow is
// cleared first because the old row is retired together with the old foot.
void ChatBubble::buildFoot()
{
    QWidget *part = replacePart(m_foot, 2);
    m_foot = part;
    m_actionsRow = nullptr;
    auto *column = static_cast<QVBoxLayout *>(part->layout());
    const ChatMessage &message = m_inputs.message;
    if (m_inputs.isStreaming && !visibleBlocksOf(message).isEmpty())
        column->addWidget(new ChatStreamingCursor(part), 0, Qt::AlignLeft);
    if (shouldShowChatResponseActions(message, m_inputs.isStreaming)) {
        const ChatReplySources sources = chatReplySources(message.blocks);
        // The row calls the bubble's current actions, which the list rebinds to the newest copy
        // of the message (its server id arrives after the reply is built).
        ChatResponseActions::Handlers handlers;
        // Whether a handler is present at build time decides if it is offered to the row. It is
        // checked again inside because setActions may since have replaced it with an empty one.
        if (m_actions.onFeedback)
            handlers.onFeedback = [this](AssistantMessageFeedback f) {
                if (m_actions.onFeedback)
                    m_actions.onFeedback(f);
            };
        if (m_actions.onCreateShareLink)
            handlers.onShare = [this] {
                if (m_actions.onCreateShareLink)
                    m_actions.onCreateShareLink();
            };
        if (m_actions.onRetry)
            handlers.onRegenerate = currentRetry();
        handlers.onDelete = [this] {
            if (m_actions.onDelete)
                m_actions.onDelete();
        };
        handlers.tts = m_actions.tts;
        m_actionsRow = new ChatResponseActions(message, m_inputs.feedback, sources, std::move(handlers), part);
        m_actionsRow->setContentsMargins(0, message.blocks.isEmpty() ? 12 : 4, 0, 0);
        column->addWidget(m_actionsRow);
    }
    showPart(part, column->count() > 0);
}

// Chooses the widget for one block; the first matching branch wins, so order matters where a block
// fits more than one test. A null result means the block takes no place in the column. Markdown
// registered under index can later receive new text without a rebuild.
QWidget *ChatBubble::blockWidget(const ChatContentBlock &block, int index)
{
    const S s = windowTexts(this);
    if (block.isBubble() || block.isThought()) {
        if (block.isThought())
            return thoughtWidget(block, index);
        auto *markdown = new ChatMarkdown(block.text, false, m_blocks);
        markdown->setObjectName(QStringLiteral("chat-speech-bubble"));
        m_markdown.insert(index, markdown);
        return markdown;
    }
    if (block.isError())
        return new ChatReplyNoticeCard(ChatReplyNoticeCard::Kind::failure,
            m_actions.onRetry ? currentRetry() : std::function<void()>(), chatReplyFailureDetail(block), m_blocks);
    if (block.isCard()) {
        if (isInsufficientPointsNotice(block))
            return new ChatReplyNoticeCard(
                ChatReplyNoticeCard::Kind::quota, m_actions.onResolveQuota, std::nullopt, m_blocks);
        ChatReplyCardOptions options;
        options.podcasts = m_actions.podcasts;
        options.scheduleCardsActive = m_inputs.scheduleCardsActive;
        // The block is copied into the handler, as the reference points into a list that is gone
        // by the time the user confirms.
        if (m_actions.onConfirmScheduleCard)
            options.onConfirmScheduleCard = [f = m_actions.onConfirmScheduleCard, block](ChatScheduleCardItem item) {
                return f(block, item);
            };
        // A card that cannot be built falls back to the block's text as Markdown, so its content
        // still appears.
        if (QWidget *card = createChatReplyCard(block, m_blocks, options))
            return card;
        auto *markdown = columnMarkdown(block.text, m_blocks);
        m_markdown.insert(index, markdown);
        return markdown;
    }
    if (block.isConnectorStatus()) {
        const QList<ChatConnectorStatusItem> items = ChatConnectorStatusItem::listFromExtra(block.extra);
        if (items.isEmpty())
            return nullptr;
        return new ChatConnectorStatusBlock(
            items, m_actions.onAuthorizeConnector, m_inputs.authorizingConnectorApp, m_blocks);
    }
    // Sources are not shown in the column; buildFoot collects them from the message and gives them
    // to the action row.
    if (block.isSources())
        return nullptr;
    if (block.type == QLatin1String("file"))
        return fileRow(block, false);
    if (block.type == QLatin1String("audio"))
        return fileRow(block, true);
    if (block.isTitle()) {
        if (block.text.isEmpty())
            return nullptr;
        auto *title
            = new VexoText(block.text, { .variant = VexoTextVariant::title, .weight = VexoTextWeight::bold }, m_blocks);
        title->setWordWrap(true);
        title->setSelectsText(true);
        return title;
    }
    if (block.isGraph()) {
        if (block.text.isEmpty())
            return nullptr;
        auto *card = new QWidget(m_blocks);
        auto *layout = new QVBoxLayout(card);
        layout->addWidget(new VexoText(
            s.chatFlowchart(), { .variant = VexoTextVariant::caption, .weight = VexoTextWeight::semibold }, card));
        layout->addWidget(new ChatDiagramView(cleanChatDiagramText(block.text), card));
        return card;
    }
    // Reached by notices that are not cards: any text comes first and the quota card below it,
    // both in one holder because a block yields a single widget.
    if (isInsufficientPointsNotice(block)) {
        auto *holder = new QWidget(m_blocks);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        if (!block.text.isEmpty())
            layout->addWidget(new ChatMarkdown(block.text, false, holder));
        layout->addWidget(
            new ChatReplyNoticeCard(ChatReplyNoticeCard::Kind::quota, m_actions.onResolveQuota, std::nullopt, holder));
        return holder;
    }
    // Images without an https address show their text; body, report and the rest.
    if (block.text.isEmpty())
        return nullptr;
    auto *markdown = columnMarkdown(block.text, m_blocks);
    m_markdown.insert(index, markdown);
    return markdown;
}

// A thought counts as still running when it has no end time and the reply is streaming. Once
// streaming stops, a missing end time no longer keeps it in that state.
QWidget *ChatBubble::thoughtWidget(const ChatContentBlock &block, int index)
{
    const std::optional<qint64> start = readThoughtTimestampMs(block.extraValue(QLatin1String("startTime")));
    const std::optional<qint64> end = readThoughtTimestampMs(block.extraValue(QLatin1String("endTime")));
    const bool isThinking = !end && m_inputs.isStreaming;
    auto *section = new ChatThoughtSection(block.text, isThinking, start, end, m_blocks);
    if (m_thoughtExpanded.contains(index))
        section->setExpanded(m_thoughtExpanded.value(index) || isThinking);
    // Connected after the stored state is applied, so restoring it is not recorded as a choice of
    // the user.
    connect(section, &ChatThoughtSection::toggled, this,
        [this, index](bool expanded) { m_thoughtExpanded.insert(index, expanded); });
    return section;
}

// Builds the row for a file or audio block. The name is the first non-empty of "name", then
// "title" for audio or "fileName" for files, then the block's text, then a fallback from the
// catalogue. Values that are not strings count as empty.
QWidget *ChatBubble::fileRow(const ChatContentBlock &block, bool audio)
{
    const S s = windowTexts(this);
    auto textOf = [&block](const char *key) {
        const QCborValue v = block.extraValue(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    QString name = textOf("name");
    if (name.isEmpty())
        name = textOf(audio ? "title" : "fileName");
    if (name.isEmpty())
        name = block.text;
    if (name.isEmpty())
        name = audio ? s.chatAudioFallback() : s.chatFileFallback();
    const QString second = audio ? chatAudioDurationLabel(block.extraValue(QLatin1String("duration")))
                                 : (block.extraValue(QLatin1String("size")).isUndefined()
                                         ? QString()
                                         : chatFileSizeLabel(block.extraValue(QLatin1String("size"))));
    auto *row = new VexoPressable(m_blocks);
    row->setObjectName(audio ? QStringLiteral("chat-audio-row") : QStringLiteral("chat-file-row"));
    auto *layout = new QHBoxLayout(row);
    auto *icon = new VexoIcon(
        audio ? QStringLiteral("assets/icons/vexo/album.svg") : QStringLiteral("assets/icons/vexo/filetype-file.svg"),
        row);
    icon->setSize(20);
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new VexoText(
        name, { .variant = VexoTextVariant::body, .weight = VexoTextWeight::medium, .ellipsis = true }, row));
    if (!second.isEmpty())
        texts->addWidget(
            new VexoText(second, { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary }, row));
    layout->addLayout(texts, 1);
    // Audio rows get no click. A file row becomes clickable when it has a target and an open
    // handler existed at build time.
    if (!audio) {
        const std::optional<QUrl> target = chatFileRowTarget(block);
        if (target && m_actions.onOpenFile) {
            // Server-sent local paths are never opened: the preview downloads the address.
            FilePreviewRequest request;
            request.url = target->toString();
            request.fileName = name;
            request.mimeType = textOf("type");
            const QCborValue size = block.extraValue(QLatin1String("size"));
            // The size may arrive as a number or as text: 2048 and " 2048 " both give 2048. Text
            // that is not a number gives 0.
            request.expectedSize = size.isInteger() ? size.toInteger() : size.toString().trimmed().toLongLong();
            row->setCursor(Qt::PointingHandCursor);
            // The request is captured by value and so outlives this call and the block it was read
            // from.
            row->setOnTap([this, row, request] {
                if (m_actions.onOpenFile)
                    m_actions.onOpenFile(row, request);
            });
        }
    }
    return row;
}

} // namespace vexo
