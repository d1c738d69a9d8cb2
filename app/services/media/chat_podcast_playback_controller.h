#pragma once

#include "services/media/chat_podcast_item.h"
#include "services/media/chat_podcast_player.h"

#include <QList>
#include <QObject>

#include <functional>

#include <memory>
#include <optional>

namespace vexo {

class AppContext;

// The one player behind a window's podcast cards: one episode at a time, the song id last
// started, and the episodes the user added (in memory only). Emits changed() for the cards. UI thread.
class ChatPodcastPlaybackController : public QObject
{
    Q_OBJECT

public:
    explicit ChatPodcastPlaybackController(std::unique_ptr<ChatPodcastPlayer> player, QObject *parent = nullptr);
    ~ChatPodcastPlaybackController() override;

    using PlayerFactory = std::function<std::unique_ptr<ChatPodcastPlayer>()>;

    // The window's controller, made on first use with the player of the installed factory.
    [[nodiscard]] static ChatPodcastPlaybackController &of(AppContext &context);
    // Sets how the window's player is made; takes effect for a controller not made yet.
    static void install(AppContext &context, PlayerFactory factory);

    [[nodiscard]] bool isPlaying() const { return m_playing; }
    [[nodiscard]] const std::optional<QString> &currentSongId() const { return m_currentSongId; }
    [[nodiscard]] const QList<ChatPodcastItem> &playlist() const { return m_playlist; }
    // Whether a card shows `item` as playing.
    [[nodiscard]] bool isPlayingItem(const ChatPodcastItem &item) const;

    // Plays the item from its start, or pauses it when it is the one playing. The error text
    // ("empty play url", or the player's) when it could not play.
    QCoro::Task<std::optional<QString>> play(ChatPodcastItem item);
    void pause();
    void addAllToPlaylist(const QList<ChatPodcastItem> &items);
    // Stops listening to the player and releases it.
    void dispose();

signals:
    void changed();

private:
    bool addToPlaylist(const ChatPodcastItem &item);

    std::unique_ptr<ChatPodcastPlayer> m_player;
    bool m_playing = false;
    std::optional<QString> m_currentSongId;
    QList<ChatPodcastItem> m_playlist;
    quint64 m_playGeneration = 0;
};

} // namespace vexo
