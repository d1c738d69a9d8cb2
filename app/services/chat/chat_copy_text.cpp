/*
 * Builds the plain text that copying an assistant reply yields. buildCopyableAssistantText
 * collects the copyable text of each block, joins the parts with line breaks and cleans the whole
 * once; only a message without blocks falls back to its own text. Cards contribute their Markdown
 * content and commands gain a leading slash.
 */
#include "services/chat/chat_copy_text.h"

#include "common/wire_tree.h"

#include <QRegularExpression>

namespace vexo {

namespace {

std::optional<QString> markdownContentFromCardText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::optional<json::WireTree> tree = json::WireTree::parse(bytes);
    // A card without usable Markdown gives nothing, so its raw JSON does not end up in the copied
    // text.
    if (!tree || !tree->root().isMap())
        return std::nullopt;
    const json::WireValue data = tree->root()[QLatin1String("data")];
    if (!data.isMap())
        return std::nullopt;
    const json::WireValue markdown = data[QLatin1String("markdownContent")];
    if (!markdown.isString() || markdown.toString().isEmpty())
        return std::nullopt;
    return markdown.toString();
}

QString sanitizeCopiedText(const QString &text)
{
    static const QRegularExpression tagWords(QStringLiteral("<tag_\\w+>"));
    static const QRegularExpression sourceIcons(
        QStringLiteral("<source-icon\\b[\\s\\S]*?\\/>"), QRegularExpression::CaseInsensitiveOption);
    // Runs before escaped line breaks are turned into real ones, so an escaped "\n" followed by
    // backticks cannot start a fence.
    QString cleaned = stripStrongTagsOutsideMarkdownCodeFences(text);
    cleaned.remove(tagWords);
    cleaned.remove(sourceIcons);
    cleaned.replace(QLatin1String("\\n"), QLatin1String("\n"));
    // Has to follow the replacement above, so that the line breaks it creates are collapsed too.
    return normalizeCopiedNewlines(cleaned).trimmed();
}

} // namespace

QString withCommandSlashPrefix(const QString &text)
{
    return text.startsWith(QLatin1Char('/')) ? text : QLatin1Char('/') + text;
}

QString stripStrongTagsOutsideMarkdownCodeFences(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    static const QRegularExpression fence(QStringLiteral("^\\s{0,3}```[^`\\r\\n]*$"));
    static const QRegularExpression strong(QStringLiteral("<\\/?strong>"), QRegularExpression::CaseInsensitiveOption);
    QStringList lines = text.split(lineBreak);
    bool inFence = false;
    for (QString &line : lines) {
        // Opening and closing fences match the same pattern, so each one flips the state, and an
        // unclosed fence protects the rest of the text. Backticks later on the line rule it out as
        // a fence.
        if (fence.match(line).hasMatch()) {
            inFence = !inFence;
            continue;
        }
        if (!inFence)
            line.remove(strong);
    }
    return lines.join(QLatin1Char('\n'));
}

QString normalizeCopiedNewlines(const QString &text)
{
    // Each break also takes the spaces and tabs after it: "a\n\n  b" becomes "a\nb", while the
    // single break in "a\n  b" keeps its indent.
    static const QRegularExpression blankRuns(QStringLiteral("(?:\\r?\\n[\\t ]*){2,}"));
    QString normalized = text;
    return normalized.replace(blankRuns, QStringLiteral("\n"));
}

std::optional<QString> copyableTextFromContentBlock(const ChatContentBlock &block)
{
    if (block.type != QLatin1String("text") || block.text.isEmpty())
        return std::nullopt;
    // Rejected before the card and command cases, so a block that is also one of those still stays
    // out of the copy.
    if (block.isThought() || block.hasSubType(QLatin1String("progress")) || block.isConnectorStatus())
        return std::nullopt;
    if (block.isCard())
        return markdownContentFromCardText(block.text);
    if (block.isCommand())
        return withCommandSlashPrefix(block.text);
    return block.text;
}

QString buildCopyableAssistantText(const QList<ChatContentBlock> &blocks, const QString &messageText)
{
    if (blocks.isEmpty())
        return sanitizeCopiedText(messageText);
    QStringList parts;
    for (const ChatContentBlock &block : blocks) {
        const std::optional<QString> text = copyableTextFromContentBlock(block);
        if (text && !text->isEmpty())
            parts.append(*text);
    }
    // Blocks that hold nothing copyable give an empty result, not the message text.
    if (parts.isEmpty())
        return {};
    return sanitizeCopiedText(parts.join(QLatin1Char('\n')));
}

} // namespace vexo
