#pragma once

#include "common/wire_tree.h"
#include "services/media/chat_podcast_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

struct ChatContentBlock;

// Which component a reply's card block selects.
enum class ChatReplyCardKind {
    none,               // the text is not a card object: it shows as Markdown
    insufficientPoints, // the quota card, drawn by the bubble
    pointsConsumption,
    nothing,            // a points card without data: nothing shows
    schedule,
    weather,            // a typed weather card
    podcastList,
    music,
    weatherDailyFallback,
    weatherMultiDayFallback,
    weatherAdviceFallback,
    generic,
};

[[nodiscard]] ChatReplyCardKind chatReplyCardKind(const ChatContentBlock &block);

// The episodes a list card shows: objects with a song id, at most the first five.
[[nodiscard]] QList<ChatPodcastItem> chatPodcastListItems(const json::WireValue &list);
// "", "0m", "2m", "1h", "1h 1m" from whole seconds.
[[nodiscard]] QString formatChatPodcastDuration(qint64 seconds);
// The duration and the artist, the empty ones left out, joined by " · ".
[[nodiscard]] QString chatPodcastMetaLine(const ChatPodcastItem &item);

// The points line: prefix (the card's text, else defaultPrefix) and amount joined by one space;
// empty when both are empty.
[[nodiscard]] QString chatPointsConsumptionLine(const QString &text, const QString &amount,
                                                const QString &defaultPrefix);

// The entries of a generic card: the first three of data in their order, values in text form.
struct ChatGenericCardRow
{
    QString key;
    QString value;
    bool operator==(const ChatGenericCardRow &) const = default;
};
[[nodiscard]] QList<ChatGenericCardRow> chatGenericCardRows(const json::WireValue &data);

} // namespace vexo
