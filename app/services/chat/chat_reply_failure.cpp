/*
 * Builds the error blocks for a failed or interrupted reply and picks the retry strategy they
 * carry as a wire name under "retryStrategy".
 */
#include "services/chat/chat_reply_failure.h"

namespace vexo {

ChatContentBlock chatReplyFailureBlock(const QString &text, ChatReplyRetryStrategy strategy)
{
    return ChatContentBlock{QStringLiteral("text"), QStringLiteral("error"), text.trimmed(),
                            QCborMap{{QStringLiteral("retryStrategy"), wireName(strategy)}}};
}

ChatContentBlock chatSoftNetworkHint()
{
    // Shares the type and kind of a real failure block; the "soft" flag and the empty text set it
    // apart.
    return ChatContentBlock{QStringLiteral("text"), QStringLiteral("error"), QString(),
                            QCborMap{{QStringLiteral("soft"), true},
                                     {QStringLiteral("retryStrategy"), wireName(ChatReplyRetryStrategy::recover)}}};
}

ChatReplyRetryStrategy chatReplyRetryStrategyFor(const ChatMessage *active, ChatStreamFailureKind kind)
{
    // Takes priority over the failure's kind: even a transport failure means resend when there is
    // no message or no server id.
    if (!active || !active->hasServerMessageId())
        return ChatReplyRetryStrategy::resend;
    switch (kind) {
    case ChatStreamFailureKind::server:
        return ChatReplyRetryStrategy::rechat;
    case ChatStreamFailureKind::transport:
        return ChatReplyRetryStrategy::recover;
    // Parse failures and cancellations leave the switch and end in resend as well.
    case ChatStreamFailureKind::parse:
    case ChatStreamFailureKind::cancelled:
        break;
    }
    return ChatReplyRetryStrategy::resend;
}

} // namespace vexo
