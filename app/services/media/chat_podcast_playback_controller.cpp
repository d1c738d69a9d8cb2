/*
 * Plays one podcast episode at a time through an exchangeable player and keeps a playlist without
 * duplicates. Player events and the controller's own calls both write the playing state, and
 * changed() tells listeners to read it again. Each context holds one controller, made by the first
 * of().
 */
#include "services/media/chat_podcast_playback_controller.h"

#include "app/app_context.h"

#include <QPointer>

namespace vexo {

namespace {

const QString kPodcastControllerName = QStringLiteral("vexoChatPodcastPlayback");

// Without an installed player nothing can play.
class SilentPodcastPlayer : public ChatPodcastPlayer
{
public:
    void setEvents(Events) override {}
    void stop() override {}
    QCoro::Task<std::optional<QString>> play(QString) override { co_return QStringLiteral("no audio player"); }
    void pause() override {}
};

// Keeps the window's controller with the window's context.
class ChatPodcastControllerHolder : public QObject
{
public:
    explicit ChatPodcastControllerHolder(AppContext &context)
        : QObject(&context)
    {
        setObjectName(kPodcastControllerName);
    }
    ChatPodcastPlaybackController::PlayerFactory factory;
    std::unique_ptr<ChatPodcastPlaybackController> controller;
};

ChatPodcastControllerHolder &podcastHolderOf(AppContext &context)
{
    if (auto *holder = context.findChild<ChatPodcastControllerHolder *>(kPodcastControllerName, Qt::FindDirectChildrenOnly))
        return *holder;
    return *new ChatPodcastControllerHolder(context); // owned by the context
}

} // namespace

ChatPodcastPlaybackController::ChatPodcastPlaybackController(std::unique_ptr<ChatPodcastPlayer> player, QObject *parent)
    : QObject(parent)
    , m_player(std::move(player))
{
    // The handlers capture this, so dispose must clear them before the controller goes.
    m_player->setEvents(ChatPodcastPlayer::Events{
        [this](bool playing) {
            // A report that matches the state is dropped, so one that follows play() or pause()
            // emits no second changed().
            if (playing == m_playing)
                return;
            m_playing = playing;
            emit changed();
        },
        [this] {
            // The end of an episode starts nothing else.
            m_playing = false;
            m_currentSongId.reset();
            emit changed();
        },
    });
}

ChatPodcastPlaybackController::~ChatPodcastPlaybackController()
{
    dispose();
}

ChatPodcastPlaybackController &ChatPodcastPlaybackController::of(AppContext &context)
{
    ChatPodcastControllerHolder &holder = podcastHolderOf(context);
    if (!holder.controller) {
        std::unique_ptr<ChatPodcastPlayer> player = holder.factory ? holder.factory() : nullptr;
        if (!player)
            player = std::make_unique<SilentPodcastPlayer>();
        holder.controller = std::make_unique<ChatPodcastPlaybackController>(std::move(player));
    }
    return *holder.controller;
}

void ChatPodcastPlaybackController::install(AppContext &context, PlayerFactory factory)
{
    // The factory is used only when of() creates the controller; installing one later does not
    // replace the player.
    podcastHolderOf(context).factory = std::move(factory);
}

bool ChatPodcastPlaybackController::isPlayingItem(const ChatPodcastItem &item) const
{
    return m_playing && m_currentSongId == item.songId;
}

QCoro::Task<std::optional<QString>> ChatPodcastPlaybackController::play(ChatPodcastItem item)
{
    const QString url = item.playUrl.trimmed();
    if (url.isEmpty())
        co_return QStringLiteral("empty play url");
    if (!m_player)
        co_return QStringLiteral("player released");
    // Pressing the playing episode pauses it. After that m_playing is false, so another press
    // takes the full path below with stop and play.
    if (m_playing && m_currentSongId == item.songId) {
        pause();
        co_return std::nullopt;
    }
    QPointer<ChatPodcastPlaybackController> self(this);
    // Marks this press as the latest. If A gets 1 and B gets 2 while A waits, A finds 1 != 2 on
    // resuming and leaves B's state alone.
    const quint64 generation = ++m_playGeneration;
    m_player->stop();
    const std::optional<QString> error = co_await m_player->play(url);
    if (!self || generation != m_playGeneration)
        co_return error; // a later press took over
    // After a failure the song id and the playlist stay as they were.
    if (error)
        co_return error;
    m_currentSongId = item.songId;
    m_playing = true;
    addToPlaylist(item);
    emit changed();
    co_return std::nullopt;
}

void ChatPodcastPlaybackController::pause()
{
    if (m_player)
        m_player->pause();
    m_playing = false;
    emit changed();
}

// Emits nothing itself; play() and addAllToPlaylist do so once, after their changes.
bool ChatPodcastPlaybackController::addToPlaylist(const ChatPodcastItem &item)
{
    // Items without an id would all compare as the same episode, so none is listed, though play()
    // still accepts them.
    if (item.songId.isEmpty())
        return false;
    for (const ChatPodcastItem &existing : m_playlist) {
        if (existing.isSameEpisode(item))
            return false;
    }
    m_playlist.push_back(item);
    return true;
}

void ChatPodcastPlaybackController::addAllToPlaylist(const QList<ChatPodcastItem> &items)
{
    for (const ChatPodcastItem &item : items)
        addToPlaylist(item);
    emit changed();
}

void ChatPodcastPlaybackController::dispose()
{
    // Makes a second call harmless, such as the destructor's after an explicit dispose.
    if (!m_player)
        return;
    // Cleared before stop(), so that stopping cannot call back into the controller.
    m_player->setEvents({});
    m_player->stop();
    m_player.reset();
}

} // namespace vexo
