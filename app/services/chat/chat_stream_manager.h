#pragma once

#include "models/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// Folds the content items of one streamed reply into its blocks, in arrival order, and writes them
// into the reply's message. The reply's plain text is kept up to date as items arrive: an item that
// grows the last text block appends to it; only a change further up rebuilds the text from there.
// UI thread only.
class ChatStreamManager
{
public:
    [[nodiscard]] const QList<ChatContentBlock> &blocks() const { return m_blocks; }
    // Replaces the blocks (a retry that keeps an earlier reply's blocks on screen).
    void setBlocks(QList<ChatContentBlock> blocks);
    void appendBlock(ChatContentBlock block);
    // Removes every error block, or only the soft network hints.
    void removeErrorBlocks(bool softOnly = false);
    [[nodiscard]] bool hasErrorBlock() const;
    [[nodiscard]] bool hasSoftNetworkHint() const;
    [[nodiscard]] bool hasHardErrorBlock() const;
    // A block other than error blocks.
    [[nodiscard]] bool hasNonErrorBlock() const;

    std::optional<QString> loadingText;
    std::optional<QString> agentType;
    std::optional<QString> conversationMode;

    void mergeContentItem(const ChatContentItem &item);
    // Rebuilds the active assistant message from the blocks, in place; nothing without one.
    void applyBlocks(const std::optional<QString> &activeId, bool isGenerating, QList<ChatMessage> &messages);
    static void patchStreamServerIds(const std::optional<QString> &activeId, const std::optional<QString> &messageId,
                                     QList<ChatMessage> &messages, const std::optional<QString> &userMessageId);
    void clear();

    // The blocks' texts that make the message text, joined by "\n".
    [[nodiscard]] QString messageText();
    // Whether a block's text is part of the message text.
    [[nodiscard]] static bool contributesText(const ChatContentBlock &block);

private:
    void appendNew(ChatContentBlock block);
    void replaceAt(qsizetype index, ChatContentBlock block);
    // The block at index changed other than by growing at its end.
    void textChangedAt(qsizetype index);
    void appendText(qsizetype index, const QString &delta);

    QList<ChatContentBlock> m_blocks;
    // m_text joins the texts of blocks [0, m_textBlocks); m_lastTextBlock is the last of them that
    // contributes, m_lastTextStart where its text starts in m_text.
    QString m_text;
    qsizetype m_textBlocks = 0;
    qsizetype m_lastTextBlock = -1;
    qsizetype m_lastTextStart = 0;
};

} // namespace vexo
