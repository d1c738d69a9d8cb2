#pragma once

#include "models/chat_message.h"

#include <QString>

#include <optional>

namespace vexo {

// The text that copying (and reading aloud) takes from a reply: each block's copy text joined by
// "\n", cleaned of markup the reader never sees; the message text when there are no blocks.
[[nodiscard]] QString buildCopyableAssistantText(const QList<ChatContentBlock> &blocks, const QString &messageText);
// The copy text of one block, or none (thoughts, progress, connector rows, media, cards without
// Markdown).
[[nodiscard]] std::optional<QString> copyableTextFromContentBlock(const ChatContentBlock &block);
[[nodiscard]] QString withCommandSlashPrefix(const QString &text);
// Removes <strong> tags, except inside fenced code.
[[nodiscard]] QString stripStrongTagsOutsideMarkdownCodeFences(const QString &text);
// Runs of blank lines become one line break.
[[nodiscard]] QString normalizeCopiedNewlines(const QString &text);

} // namespace vexo
