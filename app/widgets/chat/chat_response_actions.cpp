#include "widgets/chat/chat_response_actions.h"

#include "generated/l10n.h"
#include "services/chat/chat_copy_text.h"
#include "services/speech/chat_tts_service.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_icon_button.h"
#include "widgets/chat/chat_sources_chip.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

ChatResponseActions::ChatResponseActions(const ChatMessage &message, AssistantMessageFeedback feedback,
    ChatReplySources sources, Handlers handlers, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_input(feedback)
    , m_feedback(feedback)
    , m_handlers(std::move(handlers))
{
    const QString id = message.id;
    setObjectName(QStringLiteral("assistant-response-actions-") + id);
    const S s = windowTexts(this);
    m_copiedReset = new QTimer(this);
    m_copiedReset->setSingleShot(true);
    m_copiedReset->setInterval(kCopiedResetMs);
    connect(m_copiedReset, &QTimer::timeout, this, [this] {
        m_copied = false;
        restyle();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *rowHost = new QWidget(this);
    rowHost->setObjectName(QStringLiteral("assistant-actions-") + id);
    auto *row = new QHBoxLayout(rowHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    if (ChatTtsService *tts = m_handlers.tts) {
        m_speak = new ChatIconButton(
            QStringLiteral("assets/icons/vexo/speak.svg"), s.chatReadAloud(), [this] { readAloud(); }, rowHost);
        m_speak->setObjectName(QStringLiteral("assistant-action-tts-") + id);
        row->addWidget(m_speak);
        connect(tts, &ChatTtsService::changed, this, [this] { restyle(); });
        connect(tts, &ChatTtsService::playbackFailed, this, [this](const QString &messageId) {
            if (messageId == m_message.id)
                showVexoToast(this, windowTexts(this).msgVoicePlayFailed());
        });
    }
    m_copy = new ChatIconButton(
        QStringLiteral("assets/icons/vexo/copy.svg"), s.msgCopy(), [this] { copy(); }, rowHost);
    m_copy->setObjectName(QStringLiteral("assistant-action-copy-") + id);
    m_like = new ChatIconButton(
        QStringLiteral("assets/icons/vexo/thumb-up.svg"), s.chatLike(), [this] { tapLike(); }, rowHost);
    m_like->setObjectName(QStringLiteral("assistant-action-like-") + id);
    m_dislike = new ChatIconButton(
        QStringLiteral("assets/icons/vexo/thumb-down.svg"), s.chatDislike(), [this] { tapDislike(); }, rowHost);
    m_dislike->setObjectName(QStringLiteral("assistant-action-dislike-") + id);
    row->addWidget(m_copy);
    row->addWidget(m_like);
    row->addWidget(m_dislike);
    if (!sources.items.isEmpty())
        row->addWidget(new ChatSourcesChip(sources.items, sources.isKnowledgeBase, rowHost));

    auto *moreTrigger = new ChatIconButton(QStringLiteral("assets/icons/vexo/ellipsis.svg"), s.chatMore(), {}, nullptr);
    QList<VexoPopoverAction> entries;
    if (m_handlers.onRegenerate)
        entries.append({ .label = s.chatRegenerate(),
            .iconAsset = QStringLiteral("assets/icons/vexo/refresh.svg"),
            .onTap = m_handlers.onRegenerate });
    entries.append({ .label = s.chatShare(),
        .iconAsset = QStringLiteral("assets/icons/vexo/share.svg"),
        .onTap = m_handlers.onShare,
        .enabled = bool(m_handlers.onShare) });
    entries.append({ .label = s.commonDelete(),
        .iconAsset = QStringLiteral("assets/icons/vexo/trash.svg"),
        .onTap = m_handlers.onDelete,
        .destructive = true });
    // Below the button's end: its right edge, its left one in a right-to-left window.
    m_more = new VexoPopover(
        moreTrigger, { .actions = entries, .placement = vexoBelowAtEnd(layoutDirection()), .minWidth = 144 }, rowHost);
    m_more->setObjectName(QStringLiteral("assistant-action-more-") + id);
    row->addWidget(m_more);
    row->addStretch(1);
    column->addWidget(rowHost);

    auto *disclaimer = new VexoText(
        s.chatAiDisclaimer(), { .variant = VexoTextVariant::micro, .tone = VexoTextTone::disabled }, this);
    disclaimer->setObjectName(QStringLiteral("assistant-ai-disclaimer-") + id);
    column->addWidget(disclaimer);
    restyle();
}

void ChatResponseActions::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        m_more->setPlacement(vexoBelowAtEnd(layoutDirection()));
}

QList<QString> ChatResponseActions::menuLabels() const
{
    const S s = windowTexts(this);
    QList<QString> labels;
    if (m_handlers.onRegenerate)
        labels.append(s.chatRegenerate());
    labels.append(s.chatShare());
    labels.append(s.commonDelete());
    return labels;
}

void ChatResponseActions::setReply(const ChatMessage &message, AssistantMessageFeedback feedback)
{
    m_message = message;
    if (feedback != m_input) {
        m_input = feedback;
        m_feedback = feedback;
        restyle();
    }
}

void ChatResponseActions::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        showVexoToast(this, windowTexts(this).chatCopyFailed());
        return;
    }
    clipboard->setText(buildCopyableAssistantText(m_message.blocks, m_message.text));
    m_copied = true;
    m_copiedReset->start();
    restyle();
}

void ChatResponseActions::readAloud()
{
    if (!m_handlers.tts)
        return;
    const QString text = buildCopyableAssistantText(m_message.blocks, m_message.text);
    if (ChatTtsService::speakableText(text).isEmpty()) {
        showVexoToast(this, windowTexts(this).chatNothingToRead());
        return;
    }
    (void)m_handlers.tts->playText(m_message.id, text);
}

void ChatResponseActions::tapFeedback(AssistantMessageFeedback value)
{
    m_feedback = m_feedback == value ? AssistantMessageFeedback::none : value;
    restyle();
    if (m_handlers.onFeedback)
        m_handlers.onFeedback(m_feedback);
}

void ChatResponseActions::restyle()
{
    const S s = windowTexts(this);
    if (m_speak) {
        const ChatTtsState &reading = m_handlers.tts->state();
        const bool active = reading.isActiveFor(m_message.id);
        const bool loading = active && reading.phase == ChatTtsPhase::loading;
        const bool playing = active && reading.phase == ChatTtsPhase::playing;
        m_speak->setAsset(playing ? QStringLiteral("assets/icons/vexo/tts-playing.svg") : QStringLiteral("assets/icons/vexo/speak.svg"));
        m_speak->setLabel(loading ? s.chatTtsLoading() : playing ? s.chatStopReading() : s.chatReadAloud());
        m_speak->setActive(playing);
        m_speak->setLoading(loading);
    }
    m_copy->setAsset(
        m_copied ? QStringLiteral("assets/icons/vexo/check.svg") : QStringLiteral("assets/icons/vexo/copy.svg"));
    m_copy->setLabel(m_copied ? s.msgCopied() : s.msgCopy());
    m_copy->setActive(m_copied);
    const bool liked = m_feedback == AssistantMessageFeedback::like;
    const bool disliked = m_feedback == AssistantMessageFeedback::dislike;
    m_like->setAsset(liked ? QStringLiteral("assets/icons/vexo/thumb-up-filled.svg")
                           : QStringLiteral("assets/icons/vexo/thumb-up.svg"));
    m_like->setLabel(liked ? s.chatUnlike() : s.chatLike());
    m_like->setActive(liked);
    m_dislike->setAsset(disliked ? QStringLiteral("assets/icons/vexo/thumb-down-filled.svg")
                                 : QStringLiteral("assets/icons/vexo/thumb-down.svg"));
    m_dislike->setLabel(disliked ? s.chatUndislike() : s.chatDislike());
    m_dislike->setActive(disliked);
}

} // namespace vexo
