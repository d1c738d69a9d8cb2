#pragma once

#include <QJsonArray>

namespace vexo::gateway {

class GatewayServer;

// The episodes the stand-in's chat recommends, as a podcast card's list: "songId", "songName",
// "artistName", "duration" (whole seconds, read from the audio), "playUrl" and, with an https
// listener, "coverImgUrl". The audio is made at build time (short MP3 tones) and kept in the
// stand-in's own store, where it goes on first use; each play link is signed there, as a podcast
// host's storage hands out its episodes. An episode missing from the build is left out.
[[nodiscard]] QJsonArray podcastEpisodeList(GatewayServer &server);

} // namespace vexo::gateway
