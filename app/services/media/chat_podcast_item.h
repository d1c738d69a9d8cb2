#pragma once

#include "common/wire_tree.h"

#include <QString>

namespace vexo {

// One episode of a chat reply's podcast card.
struct ChatPodcastItem
{
    QString songId;
    QString songName;
    QString playUrl;
    QString coverImgUrl;
    QString artistName;
    qint64 duration = 0;

    // "songId" of any kind by its text; the other texts only when they are JSON strings (a
    // number where a URL belongs is no URL); "duration" an integer or integer text, else 0.
    [[nodiscard]] static ChatPodcastItem fromJson(const json::WireValue &json);
    // Two items are the same episode when their song ids are equal.
    [[nodiscard]] bool isSameEpisode(const ChatPodcastItem &other) const { return songId == other.songId; }
};

} // namespace vexo
