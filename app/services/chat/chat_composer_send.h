#pragma once

#include "services/chat/chat_send_sink.h"
#include "services/chat/chat_session_notifier.h"

namespace vexo {

// A composer send as the session takes it: the uploaded attachments as message attachments.
[[nodiscard]] ChatSendOptions chatSendOptionsFrom(const ChatComposerSend &send);
[[nodiscard]] Attachment attachmentFrom(const ComposerAttachment &attachment);
// A sent message's attachments back in the composer, already uploaded.
[[nodiscard]] ComposerAttachment composerAttachmentFrom(const Attachment &attachment);

} // namespace vexo
