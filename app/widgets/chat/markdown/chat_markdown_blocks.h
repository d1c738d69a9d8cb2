#pragma once

#include "services/chat/render/chat_markdown_document.h"
#include "theme/vexo_type_scale.h"

#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;
class QWidget;

namespace vexo {

struct ChatMarkdownConfig;
class ChatMarkdownTextView;

// What every block of one build shares.
struct ChatMarkdownBuildContext
{
    const ChatMarkdownConfig &config;
    std::function<void(const QString &)> onLink;
    // The style of the enclosing text (inside a quote or a list item); none at the top level.
    std::optional<VexoTextStyle> enclosingStyle;
    // How many lists enclose the block.
    int listDepth = 0;
    // The width the block is shown at (a list item's beside its marker), when known (0: not known); its text is laid out
    // there from the start.
    int width = 0;
};

// Values the enclosing text sets win over the block's own.
[[nodiscard]] VexoTextStyle chatMarkdownStyleWithin(VexoTextStyle own, const std::optional<VexoTextStyle> &enclosing);

// The widget of one parsed block; nullptr when the block shows nothing.
[[nodiscard]] QWidget *buildChatMarkdownBlock(const ChatMarkdownBlock &block, const ChatMarkdownBuildContext &context,
                                              QWidget *parent);
// Brings widget, built from was, to show now in place (a block that grew while streaming): a
// text's view takes the new text, a table or a list keeps the rows that did not change. False
// when now has to be built anew; widget is then unchanged.
[[nodiscard]] bool updateChatMarkdownBlock(QWidget &widget, const ChatMarkdownBlock &was, const ChatMarkdownBlock &now,
                                           const ChatMarkdownBuildContext &context);
// The blocks of a container (quote, list item) one under another into layout.
void addChatMarkdownBlocks(QVBoxLayout &layout, const std::vector<ChatMarkdownBlock> &blocks,
                           const ChatMarkdownBuildContext &context, QWidget *parent);
// A rich text of inlines in style, its links routed to the context.
[[nodiscard]] ChatMarkdownTextView *buildChatMarkdownText(const ChatMarkdownInlines &inlines, const VexoTextStyle &style,
                                                          const ChatMarkdownBuildContext &context, QWidget *parent,
                                                          bool wrap = true);

} // namespace vexo
