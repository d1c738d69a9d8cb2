#pragma once

#include "services/chat/render/chat_markdown_document.h"

#include <QString>

#include <vector>

namespace vexo {

// Parses a reply that grows while it streams. Only the last top-level block of a Markdown
// document is still open; text appended later can change it, never the blocks before it. So
// when the new text still begins with the text of those finished blocks, they are kept and
// only the text from the start of the last block is parsed again. Link reference definitions
// reach across blocks: a text that may hold one is always parsed whole.
class ChatMarkdownStreamParser
{
public:
    // Parses prepared Markdown (after prepareChatMarkdownSource). Returns how many leading
    // blocks are equal to the ones of the previous call.
    size_t parse(const QString &prepared);

    [[nodiscard]] const std::vector<ChatMarkdownBlock> &blocks() const { return m_blocks; }
    // How many leading blocks the last call took over without parsing their text again.
    [[nodiscard]] size_t reusedBlockCount() const { return m_reused; }
    // How many characters of its (extracted) text the last call parsed.
    [[nodiscard]] qsizetype lastParsedLength() const { return m_parsedLength; }

private:
    void forgetFinished();

    std::vector<ChatMarkdownBlock> m_blocks;
    // The extracted text of the finished blocks, the formulas it holds, and how many blocks it made.
    QString m_finishedText;
    std::vector<ChatMarkdownFormula> m_finishedFormulas;
    size_t m_finishedBlocks = 0;
    size_t m_reused = 0;
    qsizetype m_parsedLength = 0;
};

} // namespace vexo
