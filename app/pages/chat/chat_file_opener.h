#pragma once

#include "widgets/chat/chat_user_message.h"

namespace vexo {

class AppContext;
struct ComposerAttachment;

// The chat screen's file opener: the window's file preview with its toasts, over the widget clicked.
[[nodiscard]] ChatFileOpener chatFileOpener(AppContext &context);
// A composer attachment's preview: a finished image in the viewer (its https address or local
// copy), any other file through the file preview.
void openComposerAttachmentPreview(AppContext &context, QWidget *from, const ComposerAttachment &attachment);

} // namespace vexo
