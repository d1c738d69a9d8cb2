/*
 * Builds a reply's block list from content items and derives the message text from it.
 * mergeContentItem decides per item whether to extend, replace or add a block, or just to set
 * loadingText; applyBlocks then copies the blocks and the joined text into the message with the
 * active id. The join is lazy: m_text covers the first m_textBlocks blocks, and messageText
 * extends it to the rest. Code that changes the text of a covered block has to go through
 * appendText, replaceAt or textChangedAt, or the cached text no longer matches the blocks.
 */
#include "services/chat/chat_stream_manager.h"

#include <algorithm>

namespace vexo {

namespace {

// Subtypes that stream in pieces: mergeContentItem keeps one block for each and appends later text
// to it. An item without a subtype is not appendable.
bool isAppendable(const std::optional<QString> &subType)
{
    static const QStringList kinds{QStringLiteral("body"),     QStringLiteral("bubble"), QStringLiteral("thought"),
                                   QStringLiteral("report"),   QStringLiteral("abstract"), QStringLiteral("title"),
                                   QStringLiteral("command")};
    return subType && kinds.contains(*subType);
}

bool isMediaType(const QString &type)
{
    return type == QLatin1String("image") || type == QLatin1String("file") || type == QLatin1String("audio");
}

// QCborMap::value yields undefined for a missing key, so a missing key and an explicit null are
// treated alike.
bool present(const QCborValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

QCborArray sourcesOf(const std::optional<QCborMap> &extra)
{
    // A malformed (non-list) value counts as no sources rather than failing the reply.
    return extra ? extra->value(QLatin1String("sources")).toArray() : QCborArray();
}

} // namespace

// Decides by exclusion: a non-empty block counts unless it is sources, an error, progress or a
// connector status. A thought therefore lands in the message text just as a body does.
bool ChatStreamManager::contributesText(const ChatContentBlock &block)
{
    if (block.text.isEmpty() || block.isSources())
        return false;
    return !(block.isError() || block.hasSubType(QLatin1String("progress")) || block.isConnectorStatus());
}

void ChatStreamManager::setBlocks(QList<ChatContentBlock> blocks)
{
    m_blocks = std::move(blocks);
    textChangedAt(0);
}

void ChatStreamManager::appendBlock(ChatContentBlock block)
{
    appendNew(std::move(block));
}

void ChatStreamManager::removeErrorBlocks(bool softOnly)
{
    const qsizetype removed = m_blocks.removeIf([softOnly](const ChatContentBlock &block) {
        return softOnly ? block.isSoftNetworkError() : block.isError();
    });
    // Removal shifts the indices of later blocks, so the join restarts from block 0 instead of
    // from the removed position.
    if (removed > 0)
        textChangedAt(0);
}

bool ChatStreamManager::hasErrorBlock() const
{
    return std::any_of(m_blocks.cbegin(), m_blocks.cend(), [](const ChatContentBlock &b) { return b.isError(); });
}

bool ChatStreamManager::hasSoftNetworkHint() const
{
    return std::any_of(m_blocks.cbegin(), m_blocks.cend(),
                       [](const ChatContentBlock &b) { return b.isSoftNetworkError(); });
}

bool ChatStreamManager::hasHardErrorBlock() const
{
    return std::any_of(m_blocks.cbegin(), m_blocks.cend(), [](const ChatContentBlock &b) { return b.isHardError(); });
}

bool ChatStreamManager::hasNonErrorBlock() const
{
    return std::any_of(m_blocks.cbegin(), m_blocks.cend(), [](const ChatContentBlock &b) { return !b.isError(); });
}

// Needs no cache update: the new index is at least m_textBlocks, so the next messageText call
// picks the block up.
void ChatStreamManager::appendNew(ChatContentBlock block)
{
    m_blocks.append(std::move(block));
}

void ChatStreamManager::replaceAt(qsizetype index, ChatContentBlock block)
{
    // Both the old and the new block are checked, since either one may add or take away text. This
    // has to happen before the move below empties the argument and overwrites the old block.
    const bool textMatters = contributesText(m_blocks[index]) || contributesText(block);
    m_blocks[index] = std::move(block);
    if (textMatters)
        textChangedAt(index);
}

// A block beyond the joined range is not in m_text yet, so nothing is stale. Otherwise the whole
// join is dropped and the next messageText starts again at block 0.
void ChatStreamManager::textChangedAt(qsizetype index)
{
    if (index >= m_textBlocks)
        return;
    m_text.clear();
    m_textBlocks = 0;
    m_lastTextBlock = -1;
    m_lastTextStart = 0;
}

void ChatStreamManager::appendText(qsizetype index, const QString &delta)
{
    // Read before the append, because an empty block has no text or separator in m_text yet; its
    // first text needs a rebuild.
    const bool contributedBefore = contributesText(m_blocks[index]);
    m_blocks[index].text.append(delta);
    if (index >= m_textBlocks)
        return;
    // With blocks "Hi" and "A" joined as "Hi\nA", a delta "b" for block 1 simply gives "Hi\nAb".
    // The same delta for block 0 belongs in the middle, so the join is dropped.
    if (contributedBefore && index == m_lastTextBlock)
        m_text.append(delta);
    else
        textChangedAt(index);
}

QString ChatStreamManager::messageText()
{
    for (; m_textBlocks < m_blocks.size(); ++m_textBlocks) {
        const ChatContentBlock &block = m_blocks[m_textBlocks];
        if (!contributesText(block))
            continue;
        // Contributing blocks are never empty, so an empty m_text means this is the first one and
        // takes no separator. "Hi", a progress block and "Bye" give "Hi\nBye".
        if (!m_text.isEmpty())
            m_text.append(QLatin1Char('\n'));
        m_lastTextStart = m_text.size();
        m_lastTextBlock = m_textBlocks;
        m_text.append(block.text);
    }
    return m_text;
}

// The order of the checks decides how an item is treated: appendable subtypes come first, and
// whatever matches no case ends as a separate block if it has text.
void ChatStreamManager::mergeContentItem(const ChatContentItem &item)
{
    const QString text = item.text.value_or(QString());

    if (isAppendable(item.subType)) {
        const auto found = std::find_if(m_blocks.cbegin(), m_blocks.cend(),
                                        [&item](const ChatContentBlock &b) { return b.subType == item.subType; });
        if (found == m_blocks.cend()) {
            const bool timed = item.extra
                && (present(item.extra->value(QLatin1String("startTime")))
                    || present(item.extra->value(QLatin1String("endTime"))));
            // An empty first item is worth a block only when it carries a start or end time, which
            // would otherwise be lost.
            if (text.isEmpty() && !timed)
                return;
            appendNew(ChatContentBlock::fromChatContentItem(item));
            return;
        }
        // The position is taken as an index before the non-const access below, which may detach a
        // list shared with a message and leave the iterator pointing into the old copy.
        const qsizetype index = found - m_blocks.cbegin();
        const ChatContentBlock &block = m_blocks[index];
        QCborMap extra = block.extra.value_or(QCborMap());
        bool changed = false;
        // The first content id stays for good, while a later non-blank business type or time
        // replaces the earlier one.
        if (!block.contentId()) {
            if (const QString id = item.contentId.value_or(QString()).trimmed(); !id.isEmpty()) {
                extra.insert(QStringLiteral("contentId"), id);
                changed = true;
            }
        }
        if (const QString business = item.businessType.value_or(QString()).trimmed();
            !business.isEmpty() && block.businessType() != business) {
            extra.insert(QStringLiteral("businessType"), business);
            changed = true;
        }
        if (item.extra) {
            for (const QLatin1StringView key : {QLatin1String("startTime"), QLatin1String("endTime")}) {
                const QCborValue value = item.extra->value(key);
                if (present(value) && extra.value(key) != value) {
                    extra.insert(QString(key), value);
                    changed = true;
                }
            }
        }
        if (changed)
            m_blocks[index].extra = extra;
        if (!text.isEmpty())
            appendText(index, text);
        return;
    }

    if (item.subType == QLatin1String("progress")) {
        if (!text.isEmpty())
            loadingText = text;
        return;
    }
    if (item.subType == QLatin1String("graph")) {
        if (!text.isEmpty())
            appendNew(ChatContentBlock::fromChatContentItem(item));
        return;
    }
    // A card without text falls through to the checks below.
    if (item.isCard() && !text.isEmpty()) {
        appendNew(ChatContentBlock::fromChatContentItem(item));
        return;
    }
    if (item.isConnectorStatus()) {
        ChatContentBlock block = ChatContentBlock::fromChatContentItem(item);
        const std::optional<QString> id = block.contentId();
        // With an id, only the status block of the same id is replaced; without one, the first
        // status block found is.
        const auto target = std::find_if(m_blocks.cbegin(), m_blocks.cend(), [&id](const ChatContentBlock &b) {
            return b.isConnectorStatus() && (!id || b.contentId() == id);
        });
        if (target == m_blocks.cend())
            appendNew(std::move(block));
        else
            replaceAt(target - m_blocks.cbegin(), std::move(block));
        return;
    }
    if (item.type == QLatin1String("sources")) {
        const auto existing = std::find_if(m_blocks.cbegin(), m_blocks.cend(),
                                           [](const ChatContentBlock &b) { return b.isSources(); });
        if (existing == m_blocks.cend()) {
            appendNew(ChatContentBlock::fromChatContentItem(item));
            return;
        }
        // Lists are concatenated without removing duplicates: [a, b] followed by [b] gives [a, b,
        // b].
        QCborArray sources = sourcesOf(existing->extra);
        for (const QCborValue &source : sourcesOf(item.extra))
            sources.append(source);
        replaceAt(existing - m_blocks.cbegin(),
                  ChatContentBlock{QStringLiteral("sources"), item.subType, QString(),
                                   QCborMap{{QStringLiteral("sources"), sources}}});
        return;
    }
    // Media items become blocks even with empty text, unlike the fallback below.
    if (isMediaType(item.type)) {
        appendNew(ChatContentBlock::fromChatContentItem(item));
        return;
    }
    if (!text.isEmpty())
        appendNew(ChatContentBlock::fromChatContentItem(item));
}

void ChatStreamManager::applyBlocks(const std::optional<QString> &activeId, bool isGenerating,
                                    QList<ChatMessage> &messages)
{
    if (!activeId)
        return;
    const auto found = std::find_if(messages.begin(), messages.end(),
                                    [&activeId](const ChatMessage &m) { return m.id == *activeId; });
    if (found == messages.end())
        return;
    QString text = messageText();
    if (text.isEmpty() && isGenerating)
        text = QStringLiteral("...");
    // Starts from a default message, so fields not copied here do not survive from the old one.
    ChatMessage rebuilt;
    rebuilt.id = found->id;
    rebuilt.messageId = found->messageId;
    rebuilt.createdAt = found->createdAt;
    rebuilt.text = std::move(text);
    rebuilt.role = MessageRole::assistant;
    rebuilt.blocks = m_blocks; // shared until the next merge changes a block, then copied
    *found = std::move(rebuilt);
}

void ChatStreamManager::patchStreamServerIds(const std::optional<QString> &activeId,
                                             const std::optional<QString> &messageId, QList<ChatMessage> &messages,
                                             const std::optional<QString> &userMessageId)
{
    const QString serverId = messageId.value_or(QString()).trimmed();
    const QString userId = userMessageId.value_or(QString()).trimmed();
    if ((serverId.isEmpty() && userId.isEmpty()) || !activeId)
        return;
    const auto active = std::find_if(messages.begin(), messages.end(),
                                     [&activeId](const ChatMessage &m) { return m.id == *activeId; });
    if (!serverId.isEmpty() && active != messages.end() && active->messageId != serverId)
        *active = active->copyWith({.messageId = serverId});
    if (userId.isEmpty() || active == messages.end() || active == messages.begin())
        return;
    // Walks back to the nearest user message before the active one and patches only that. The
    // caller has ruled out active == begin(), so the first step back is valid, and the begin()
    // check stops the loop before it leaves the list.
    for (auto it = active - 1;; --it) {
        if (it->role == MessageRole::user) {
            if (it->messageId != userId)
                *it = it->copyWith({.messageId = userId});
            return;
        }
        if (it == messages.begin())
            return;
    }
}

void ChatStreamManager::clear()
{
    m_blocks.clear();
    textChangedAt(0);
    loadingText.reset();
    agentType.reset();
    conversationMode.reset();
}

} // namespace vexo
