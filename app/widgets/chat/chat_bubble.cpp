#include "widgets/chat/chat_bubble.h"

#include "generated/l10n.h"
#include "services/chat/chat_bubble_format.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/cards/chat_reply_card.h"
#include "widgets/chat/chat_connector_status_block.h"
#include "widgets/chat/chat_diagram_view.h"
#include "widgets/chat/chat_reply_notice_card.h"
#include "widgets/chat/chat_response_actions.h"
#include "widgets/chat/chat_streaming_cursor.h"
#include "widgets/chat/chat_thought_section.h"
#include "widgets/chat/chat_user_message.h"
#include "widgets/chat/chat_image_tiles.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace vexo {

namespace {

constexpr int kUserMaxWidth = 556;

QString blockKind(const ChatContentBlock &block)
{
    return block.type + QLatin1Char('/') + block.subType.value_or(QString());
}

QList<ChatContentBlock> visibleBlocksOf(const ChatMessage &message)
{
    QList<ChatContentBlock> visible;
    for (const ChatContentBlock &block : message.blocks) {
        if (!block.hasSubType(QLatin1String("progress")))
            visible.append(block);
    }
    return visible;
}

// Everything but the streamed texts: when it holds, only Markdown texts need updating.
QString layoutSignature(const ChatBubbleInputs &in)
{
    QStringList parts;
    for (const ChatContentBlock &block : visibleBlocksOf(in.message))
        parts.append(block.isThought() || block.isError() || block.isCard() || block.isSources()
                    || block.type != QLatin1String("text")
                ? blockKind(block) + block.text + QString::number(block.extra ? block.extra->size() : 0)
                : blockKind(block));
    parts.append(QString::number(in.isStreaming));
    parts.append(chatReplyStatusText(in.message, in.isStreaming, in.statusText).value_or(QStringLiteral("-")));
    parts.append(in.agentType.value_or(QString()) + QLatin1Char('|') + in.conversationMode.value_or(QString()));
    parts.append(QString::number(int(in.feedback)));
    parts.append(QString::number(shouldShowChatResponseActions(in.message, in.isStreaming)));
    parts.append(in.authorizingConnectorApp.value_or(QString()));
    parts.append(QString::number(in.message.blocks.isEmpty()) + in.message.text.left(3));
    return parts.join(QChar(0x1f));
}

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

ChatBubble::ChatBubble(ChatBubbleInputs inputs, ChatBubbleActions actions, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("chat-bubble-") + m_inputs.message.id);
    // It paints nothing itself: a reply that grows paints only what it added and what moved.
    setAttribute(Qt::WA_StaticContents);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(0);
    rebuild();
    followWindowTexts(this, [this] {
        m_builtSignature.clear();
        rebuild();
    });
}

void ChatBubble::setActions(ChatBubbleActions actions)
{
    m_actions = std::move(actions);
}

std::function<void()> ChatBubble::currentRetry()
{
    return [this] {
        if (m_actions.onRetry)
            m_actions.onRetry();
    };
}

bool ChatBubble::tryUpdateInPlace(const ChatBubbleInputs &next) const
{
    if (next.message.role == MessageRole::user || m_inputs.message.role == MessageRole::user)
        return false;
    return layoutSignature(next) == m_builtSignature;
}

void ChatBubble::setInputs(ChatBubbleInputs inputs)
{
    if (sameChatBubbleInputs(inputs, m_inputs))
        return;
    if (tryUpdateInPlace(inputs)) {
        m_inputs = std::move(inputs);
        const QList<ChatContentBlock> visible = visibleBlocksOf(m_inputs.message);
        for (auto it = m_markdown.cbegin(); it != m_markdown.cend(); ++it) {
            if (!it.value())
                continue;
            const QString text = it.key() < 0 ? m_inputs.message.text
                                              : (it.key() < visible.size() ? visible.at(it.key()).text : QString());
            if (it.value()->data() != text)
                it.value()->setData(text);
        }
        if (m_actionsRow)
            m_actionsRow->setReply(m_inputs.message, m_inputs.feedback);
        return;
    }
    m_inputs = std::move(inputs);
    rebuild();
}

void ChatBubble::rebuild()
{
    delete m_body;
    m_markdown.clear();
    m_actionsRow = nullptr;
    m_body = new QWidget(this);
    m_body->setAttribute(Qt::WA_StaticContents);
    m_layout->addWidget(m_body);
    if (m_inputs.message.role == MessageRole::user) {
        auto *row = new QHBoxLayout(m_body);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        const int maxWidth = std::min(kUserMaxWidth, int((window() ? window()->width() : 800) * 0.75));
        auto *user = new ChatUserMessage(
            m_inputs.message, m_actions.onEdit, m_actions.onDelete, maxWidth, m_body, m_actions.onOpenFile);
        row->addWidget(user);
        return;
    }
    buildAssistant();
}

void ChatBubble::buildAssistant()
{
    const S s = windowTexts(this);
    const VexoColors &colors = vexo(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const ChatMessage &message = m_inputs.message;
    const QList<ChatContentBlock> visible = visibleBlocksOf(message);
    const std::optional<QString> status = chatReplyStatusText(message, m_inputs.isStreaming, m_inputs.statusText);

    const QString mode = m_inputs.conversationMode.value_or(QString());
    const QString agent = m_inputs.agentType.value_or(QString());
    if (!mode.isEmpty() || !agent.isEmpty()) {
        auto *badges = new QHBoxLayout;
        badges->setSpacing(6);
        if (!mode.isEmpty())
            badges->addWidget(replyBadge(chatModeBadgeLabel(s, mode), colors.statusConnection, m_body));
        if (!agent.isEmpty())
            badges->addWidget(replyBadge(agent, colors.statusMemory, m_body));
        badges->addStretch(1);
        column->addLayout(badges);
    }
    if (status) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *spinner = new VexoSpinner(m_body);
        spinner->setSize(14);
        row->addWidget(spinner);
        auto *text
            = new VexoText(*status, { .variant = VexoTextVariant::body, .tone = VexoTextTone::secondary }, m_body);
        text->setObjectName(QStringLiteral("chat-status-row"));
        text->setAccessibleName(*status);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    if (!visible.isEmpty()) {
        // Consecutive pictures share one row; an image without an address to open is shown as text.
        QList<ChatImageItem> run;
        const auto flush = [&] {
            if (!run.isEmpty())
                column->addWidget(createChatReplyImageRun(run, m_body));
            run.clear();
        };
        for (int i = 0; i < visible.size(); ++i) {
            const ChatContentBlock &block = visible.at(i);
            if (block.type == QLatin1String("image")) {
                if (const std::optional<ChatImageItem> image = chatReplyImageItem(block)) {
                    run.append(*image);
                    continue;
                }
            }
            flush();
            if (QWidget *w = blockWidget(block, i))
                column->addWidget(w);
        }
        flush();
    } else if (!status) {
        const QString text = message.text;
        if (m_inputs.isStreaming && (text.isEmpty() || text == QLatin1String("..."))) {
            auto *spinner = new VexoSpinner(m_body);
            spinner->setObjectName(QStringLiteral("chat-reply-waiting"));
            spinner->setSize(14);
            column->addWidget(spinner, 0, Qt::AlignLeft);
        } else {
            auto *markdown = new ChatMarkdown(text, false, m_body);
            m_markdown.insert(-1, markdown);
            column->addWidget(markdown);
        }
    }
    if (m_inputs.isStreaming && !visible.isEmpty())
        column->addWidget(new ChatStreamingCursor(m_body), 0, Qt::AlignLeft);
    if (shouldShowChatResponseActions(message, m_inputs.isStreaming)) {
        const ChatReplySources sources = chatReplySources(message.blocks);
        // The row calls the bubble's current actions, which the list rebinds to the newest copy
        // of the message (its server id arrives after the reply is built).
        ChatResponseActions::Handlers handlers;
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
        m_actionsRow = new ChatResponseActions(message, m_inputs.feedback, sources, std::move(handlers), m_body);
        m_actionsRow->setContentsMargins(0, message.blocks.isEmpty() ? 12 : 4, 0, 0);
        column->addWidget(m_actionsRow);
    }
    m_builtSignature = layoutSignature(m_inputs);
}

QWidget *ChatBubble::blockWidget(const ChatContentBlock &block, int index)
{
    const S s = windowTexts(this);
    if (block.isBubble() || block.isThought()) {
        if (block.isThought())
            return thoughtWidget(block, index);
        auto *markdown = new ChatMarkdown(block.text, false, m_body);
        markdown->setObjectName(QStringLiteral("chat-speech-bubble"));
        m_markdown.insert(index, markdown);
        return markdown;
    }
    if (block.isError())
        return new ChatReplyNoticeCard(ChatReplyNoticeCard::Kind::failure,
            m_actions.onRetry ? currentRetry() : std::function<void()>(), chatReplyFailureDetail(block), m_body);
    if (block.isCard()) {
        if (isInsufficientPointsNotice(block))
            return new ChatReplyNoticeCard(
                ChatReplyNoticeCard::Kind::quota, m_actions.onResolveQuota, std::nullopt, m_body);
        ChatReplyCardOptions options;
        options.podcasts = m_actions.podcasts;
        options.scheduleCardsActive = m_inputs.scheduleCardsActive;
        if (m_actions.onConfirmScheduleCard)
            options.onConfirmScheduleCard = [f = m_actions.onConfirmScheduleCard, block](ChatScheduleCardItem item) {
                return f(block, item);
            };
        if (QWidget *card = createChatReplyCard(block, m_body, options))
            return card;
        auto *markdown = new ChatMarkdown(block.text, false, m_body);
        m_markdown.insert(index, markdown);
        return markdown;
    }
    if (block.isConnectorStatus()) {
        const QList<ChatConnectorStatusItem> items = ChatConnectorStatusItem::listFromExtra(block.extra);
        if (items.isEmpty())
            return nullptr;
        return new ChatConnectorStatusBlock(
            items, m_actions.onAuthorizeConnector, m_inputs.authorizingConnectorApp, m_body);
    }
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
            = new VexoText(block.text, { .variant = VexoTextVariant::title, .weight = VexoTextWeight::bold }, m_body);
        title->setWordWrap(true);
        return title;
    }
    if (block.isGraph()) {
        if (block.text.isEmpty())
            return nullptr;
        auto *card = new QWidget(m_body);
        auto *layout = new QVBoxLayout(card);
        layout->addWidget(new VexoText(
            s.chatFlowchart(), { .variant = VexoTextVariant::caption, .weight = VexoTextWeight::semibold }, card));
        layout->addWidget(new ChatDiagramView(cleanChatDiagramText(block.text), card));
        return card;
    }
    if (isInsufficientPointsNotice(block)) {
        auto *holder = new QWidget(m_body);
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
    auto *markdown = new ChatMarkdown(block.text, false, m_body);
    m_markdown.insert(index, markdown);
    return markdown;
}

QWidget *ChatBubble::thoughtWidget(const ChatContentBlock &block, int index)
{
    const std::optional<qint64> start = readThoughtTimestampMs(block.extraValue(QLatin1String("startTime")));
    const std::optional<qint64> end = readThoughtTimestampMs(block.extraValue(QLatin1String("endTime")));
    const bool thinking = !end && m_inputs.isStreaming;
    auto *section = new ChatThoughtSection(block.text, thinking, start, end, m_body);
    if (m_thoughtExpanded.contains(index))
        section->setExpanded(m_thoughtExpanded.value(index) || thinking);
    connect(section, &ChatThoughtSection::toggled, this,
        [this, index](bool expanded) { m_thoughtExpanded.insert(index, expanded); });
    return section;
}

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
    auto *row = new VexoPressable(m_body);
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
    if (!audio) {
        const std::optional<QUrl> target = chatFileRowTarget(block);
        if (target && m_actions.onOpenFile) {
            // Server-sent local paths are never opened: the preview downloads the address.
            FilePreviewRequest request;
            request.url = target->toString();
            request.fileName = name;
            request.mimeType = textOf("type");
            const QCborValue size = block.extraValue(QLatin1String("size"));
            request.expectedSize = size.isInteger() ? size.toInteger() : size.toString().trimmed().toLongLong();
            row->setCursor(Qt::PointingHandCursor);
            row->setOnTap([this, row, request] {
                if (m_actions.onOpenFile)
                    m_actions.onOpenFile(row, request);
            });
        }
    }
    return row;
}

} // namespace vexo
