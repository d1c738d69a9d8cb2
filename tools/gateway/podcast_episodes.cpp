/*
 * Turns a fixed table of episodes into JSON items, with the server's shared ObjectStoreState
 * holding the audio between calls. For each episode a missing MP3 is copied from the Qt resources
 * into the store; the duration and the signed link then both come from that stored object.
 */
#include "tools/gateway/podcast_episodes.h"

#include "tools/gateway/audio_duration.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/object_store_state.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

struct Episode
{
    const char *songId;
    const char *songName;
    const char *artistName;
};

constexpr Episode kEpisodes[] = {
    {"pod-1", "晨间简报", "Vexo 电台"},
    {"pod-2", "产品夜谈", "Vexo 电台"},
};

} // namespace

QJsonArray podcastEpisodeList(GatewayServer &server)
{
    auto &store = server.areaState<ObjectStoreState>();
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + ObjectStoreState::kSignedUrlLifetimeSec;
    QJsonArray list;
    for (const Episode &episode : kEpisodes) {
        // The ids are plain ASCII, while the names hold Chinese text and need fromUtf8.
        const QString songId = QString::fromLatin1(episode.songId);
        const QString key = QStringLiteral("podcast/episodes/%1.mp3").arg(songId);
        // An object already under this key is used as it stands, not reloaded.
        if (!store.objects.contains(key)) {
            QFile file(QStringLiteral(":/gateway/podcast/%1.mp3").arg(songId));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            store.objects.insert(key, ObjectStoreState::Object(bytes, "audio/mpeg", ossEtagOf(bytes)));
        }
        // Audio whose length can't be read counts as 0 ms. The rounding is to the nearest second:
        // 2499 ms gives 2, 2500 ms gives 3.
        const qint64 durationMs = audioDurationMs(store.objects.value(key).bytes()).value_or(0);
        QJsonObject item{{"songId", songId},
                         {"songName", QString::fromUtf8(episode.songName)},
                         {"artistName", QString::fromUtf8(episode.artistName)},
                         {"duration", int((durationMs + 500) / 1000)},
                         {"playUrl", ObjectStoreState::signedGetUrl(server.objectStoreBaseUrl(), key, expires).toString()}};
        if (const QUrl pictures = server.tlsBaseUrl(); !pictures.isEmpty())
            item.insert("coverImgUrl", pictures.toString() + QStringLiteral("/media/images/%1.jpg?w=84&h=84").arg(songId));
        list.append(item);
    }
    return list;
}

} // namespace vexo::gateway
