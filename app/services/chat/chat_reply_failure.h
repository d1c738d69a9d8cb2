#pragma once

#include "models/chat_stream_event.h"

namespace vexo {

// The one failure block a failed reply carries: its trimmed text and how to retry it.
[[nodiscard]] ChatContentBlock chatReplyFailureBlock(const QString &text, ChatReplyRetryStrategy strategy);
// The soft hint shown while the network drops during a reply.
[[nodiscard]] ChatContentBlock chatSoftNetworkHint();
// How a failed reply is retried: resend without a server id on it, else by the failure's kind.
[[nodiscard]] ChatReplyRetryStrategy chatReplyRetryStrategyFor(const ChatMessage *active, ChatStreamFailureKind kind);

} // namespace vexo
