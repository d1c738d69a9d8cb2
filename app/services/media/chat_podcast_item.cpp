/*
 * Builds a podcast item from one JSON value field by field; a text that stringOrNone does not
 * accept becomes an empty string instead of failing the whole item.
 */
#include "services/media/chat_podcast_item.h"

#include "common/json_read.h"

namespace vexo {

ChatPodcastItem ChatPodcastItem::fromJson(const json::WireValue &json)
{
    const auto text = [&json](const char *key) { return json::stringOrNone(json::at(json, key)).value_or(QString()); };
    ChatPodcastItem item;
    item.songId = json::textOrEmpty(json::at(json, "songId"));
    item.songName = text("songName");
    item.playUrl = text("playUrl");
    item.coverImgUrl = text("coverImgUrl");
    item.artistName = text("artistName");
    item.duration = json::exactInteger(json::at(json, "duration"));
    return item;
}

} // namespace vexo
