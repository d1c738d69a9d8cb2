#include "services/chat/render/chat_markdown_stream_parser.h"

#include "services/chat/render/chat_markdown_latex.h"

#include <algorithm>

namespace vexo {

namespace {

// A link reference definition ("[label]: target") changes the links of other blocks. Looking
// for "]:" finds every one (and a few false alarms, which only cost a whole parse).
bool streamMayDefineLinkReference(QStringView text)
{
    return text.contains(QLatin1StringView("]:"));
}

// Every placeholder stands for one formula of this extraction. A private-use character that
// came with the reply would point at some other formula, which may still change.
bool streamPlaceholdersAreOwn(const ChatMarkdownLatexExtraction &extraction)
{
    const auto formulas = qsizetype(extraction.formulas.size());
    return extraction.text.count(kChatMarkdownFormulaOpen) == formulas
        && extraction.text.count(kChatMarkdownFormulaClose) == formulas;
}

// Walks the lines of text with line ends counted as the parser counts them ("\r\n", "\n" or
// "\r"): the offset where 1-based line starts (the text's size when it has fewer lines), and the
// number of the last line, the one no line end closes yet.
struct StreamLines
{
    qsizetype offset = 0;
    int lastLine = 1;
};

StreamLines streamLines(QStringView text, int line)
{
    StreamLines out;
    qsizetype i = 0;
    for (;;) {
        if (out.lastLine == line)
            out.offset = i;
        while (i < text.size() && text[i] != u'\n' && text[i] != u'\r')
            ++i;
        if (i >= text.size())
            break;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        ++i;
        ++out.lastLine;
    }
    if (line > out.lastLine)
        out.offset = text.size();
    return out;
}

struct StreamFinishedNodes
{
    size_t count = 0;  // leading nodes that nothing appended can change
    int nextLine = 1;  // the line after them, where the next parse starts
};

// A node is closed for good once a later node starts on a whole line: the last line of the text
// may still grow into something else ("3" into "3.", which continues a list above it). The
// parser's lines are not exact everywhere (a setext heading may claim the line after it, a
// paragraph split off a table has none), so a node whose lines are unknown or reach the open
// part is parsed again as well.
StreamFinishedNodes streamFinishedNodes(const std::vector<ChatMarkdownNodeSpan> &nodes, int unfinishedLine)
{
    size_t end = nodes.size();
    while (end > 0 && nodes[end - 1].firstLine >= unfinishedLine)
        --end;
    if (end < 2 || nodes[end - 1].firstLine < 1)
        return {};
    int openFrom = nodes[end - 1].firstLine;
    size_t count = end - 1;
    while (count > 0) {
        const ChatMarkdownNodeSpan &node = nodes[count - 1];
        if (node.firstLine >= 1 && node.lastLine >= node.firstLine && node.lastLine < openFrom)
            break;
        if (node.firstLine >= 1)
            openFrom = std::min(openFrom, node.firstLine);
        --count;
    }
    if (count == 0)
        return {};
    return {count, nodes[count - 1].lastLine + 1};
}

} // namespace

size_t ChatMarkdownStreamParser::parse(const QString &prepared)
{
    const ChatMarkdownLatexExtraction extraction = extractChatMarkdownLatex(prepared);
    const bool cacheable = !streamMayDefineLinkReference(extraction.text) && streamPlaceholdersAreOwn(extraction);
    qsizetype from = 0;
    size_t kept = 0;
    if (cacheable && !m_finishedText.isEmpty() && extraction.text.startsWith(m_finishedText)
        && extraction.formulas.size() >= m_finishedFormulas.size()
        && std::equal(m_finishedFormulas.begin(), m_finishedFormulas.end(), extraction.formulas.begin())) {
        from = m_finishedText.size();
        kept = m_finishedBlocks;
    }
    const QStringView open = QStringView(extraction.text).mid(from);
    ChatMarkdownParse parsed = parseExtractedChatMarkdown(open, extraction.formulas);

    size_t same = kept;
    while (same < m_blocks.size() && same - kept < parsed.blocks.size() && m_blocks[same] == parsed.blocks[same - kept])
        ++same;
    m_blocks.resize(kept);
    std::move(parsed.blocks.begin(), parsed.blocks.end(), std::back_inserter(m_blocks));
    m_reused = kept;
    m_parsedLength = open.size();

    if (!cacheable) {
        forgetFinished();
        return same;
    }
    const StreamFinishedNodes finished = streamFinishedNodes(parsed.nodes, streamLines(open, 0).lastLine);
    if (finished.count > 0) {
        m_finishedText = extraction.text.left(from + streamLines(open, finished.nextLine).offset);
        m_finishedBlocks = kept + size_t(std::count_if(parsed.nodes.begin(), parsed.nodes.begin() + qsizetype(finished.count),
                                                       [](const ChatMarkdownNodeSpan &node) { return node.hasBlock; }));
        const auto formulas = size_t(m_finishedText.count(kChatMarkdownFormulaOpen));
        m_finishedFormulas.assign(extraction.formulas.begin(), extraction.formulas.begin() + qsizetype(formulas));
    } else if (from == 0) {
        forgetFinished();
    }
    return same;
}

void ChatMarkdownStreamParser::forgetFinished()
{
    m_finishedText.clear();
    m_finishedFormulas.clear();
    m_finishedBlocks = 0;
}

} // namespace vexo
