#pragma once

#include "common/wire_document.h"
#include "models/chat_message.h"

#include <QCborMap>
#include <QList>

#include <optional>

namespace vexo {

// The newest page of one conversation's messages as the server sent it (newest first). The entries
// stay in the tree the answer was read into; Qt's containers hold them only on their way to and
// from the disk cache.
struct ChatMessagesFirstPageSnapshot
{
    static constexpr qint64 kDefaultPageSize = 20;

    QList<json::WireDocument> rawPageContent;
    qint64 pageSize = kDefaultPageSize;
    std::optional<QString> nextCursor;
    std::optional<QString> model;

    // None when the stored form does not read.
    [[nodiscard]] static std::optional<ChatMessagesFirstPageSnapshot> fromJson(const QCborMap &json);
    [[nodiscard]] QCborMap toJson() const;
    // Oldest first; an entry that does not read is left out.
    [[nodiscard]] MessagePage toMessagePage(const QDateTime &now) const;
};

// Same cursor, model, page size and deeply equal entries.
[[nodiscard]] bool chatMessagesFingerprintEquals(const std::optional<ChatMessagesFirstPageSnapshot> &a,
                                                 const ChatMessagesFirstPageSnapshot &b);

} // namespace vexo
