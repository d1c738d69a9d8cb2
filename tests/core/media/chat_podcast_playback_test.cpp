/*
 * Drives a podcast playback controller against a scripted player and checks how podcast items are
 * read from JSON. The fixture gives the controller a recording player and keeps the player's log,
 * so a test can read the calls that reached the player, choose the next failure and fire player
 * events. Calls run down from the controller to the player, and events travel back through the
 * callbacks the player was given. Each play is waited for before its result is checked, so the
 * assertions see a finished operation.
 */
#include "services/media/chat_podcast_playback_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <qcoro/qcorotask.h>

using namespace vexo;

namespace {

// Records what the controller asks of the player; tests fire its events.
class RecordingPodcastPlayer : public ChatPodcastPlayer
{
public:
    struct Log
    {
        // Kept in call order, so a test can check the sequence as well as the counts.
        QStringList calls;
        // Written only by setEvents, so whatever a test fires or inspects here is the set of
        // callbacks handed over last.
        Events events;
        // A value makes play report that error; nullopt means playback started.
        std::optional<QString> failure;
    };
    explicit RecordingPodcastPlayer(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void setEvents(Events events) override { m_log->events = std::move(events); }
    void stop() override { m_log->calls << QStringLiteral("stop"); }
    QCoro::Task<std::optional<QString>> play(QString url) override
    {
        m_log->calls << QStringLiteral("play ") + url;
        // The call is logged before the failure is returned, so a failing play still shows up in
        // the log.
        std::optional<QString> failure = m_log->failure;
        co_return failure;
    }
    void pause() override { m_log->calls << QStringLiteral("pause"); }

private:
    std::shared_ptr<Log> m_log;
};

ChatPodcastItem episode(const char *id, const char *url = "https://cdn.example/ep.mp3")
{
    ChatPodcastItem item;
    item.songId = QString::fromUtf8(id);
    item.playUrl = QString::fromUtf8(url);
    return item;
}

struct PodcastFixture : ::testing::Test
{
    std::optional<QString> play(const ChatPodcastItem &item) { return QCoro::waitFor(controller.play(item)); }

    // Must stay declared before the controller: members are initialised in declaration order, and
    // the player inside the controller is built from this pointer. Sharing it lets the test read
    // the log although the controller owns the player.
    std::shared_ptr<RecordingPodcastPlayer::Log> log = std::make_shared<RecordingPodcastPlayer::Log>();
    ChatPodcastPlaybackController controller{std::make_unique<RecordingPodcastPlayer>(log)};
};

} // namespace

TEST(ChatPodcastItemJson, FieldsTable)
{
    // Wrong types fall back field by field rather than failing the item. The number 42 becomes the
    // id "42" and the text "90" becomes 90, while 3.5 and "abc" both give a duration of 0. A root
    // that is an array yields an item with defaults throughout.
    const struct
    {
        const char *json;
        QString songId, songName, playUrl;
        qint64 duration;
    } cases[] = {
        {R"({"songId":"s1","songName":"Ep","playUrl":"https://a/b.mp3","duration":120})", "s1", "Ep", "https://a/b.mp3", 120},
        {R"({"songId":42,"duration":"90"})", "42", "", "", 90},
        {R"({"duration":3.5})", "", "", "", 0},
        {R"({"duration":"abc","playUrl":7,"songName":null})", "", "", "", 0},
        {R"([])", "", "", "", 0},
    };
    for (const auto &c : cases) {
        const auto tree = json::WireTree::parse(QByteArray(c.json));
        // Stops here if parsing failed, because the tree is dereferenced on the next line.
        ASSERT_TRUE(tree) << c.json;
        const ChatPodcastItem item = ChatPodcastItem::fromJson(tree->root());
        EXPECT_EQ(item.songId, c.songId) << c.json;
        EXPECT_EQ(item.songName, c.songName) << c.json;
        EXPECT_EQ(item.playUrl, c.playUrl) << c.json;
        EXPECT_EQ(item.duration, c.duration) << c.json;
    }
}

TEST_F(PodcastFixture, PressingPlayTogglesAndAThirdPressStartsAgainFromTheBeginning)
{
    const ChatPodcastItem a = episode("a");
    EXPECT_EQ(play(a), std::nullopt);
    EXPECT_TRUE(controller.isPlayingItem(a));
    EXPECT_EQ(play(a), std::nullopt);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(play(a), std::nullopt);
    EXPECT_TRUE(controller.isPlayingItem(a));
    // The first press logs stop and play, the second only pause, and the third stop and play
    // again, which is how a restart differs from a resume.
    EXPECT_EQ(log->calls, QStringList({"stop", "play https://cdn.example/ep.mp3", "pause", "stop",
                                       "play https://cdn.example/ep.mp3"}));
    EXPECT_EQ(controller.playlist().size(), 1);
}

TEST_F(PodcastFixture, AnotherEpisodeTakesOverAndAnEndShowsNothingPlaying)
{
    const ChatPodcastItem a = episode("a");
    const ChatPodcastItem b = episode("b", "https://cdn.example/b.mp3");
    play(a);
    play(b);
    EXPECT_FALSE(controller.isPlayingItem(a));
    EXPECT_TRUE(controller.isPlayingItem(b));
    // Created after both plays, so it counts only the signals caused by the two events below.
    QSignalSpy changed(&controller, &ChatPodcastPlaybackController::changed);
    log->events.stateChanged(true); // no change: no notice
    EXPECT_EQ(changed.size(), 0);
    log->events.completed();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(controller.currentSongId(), std::nullopt);
    EXPECT_EQ(log->calls.count(QStringLiteral("play https://cdn.example/ep.mp3")), 1); // the end starts nothing
}

TEST_F(PodcastFixture, FailuresLeaveTheStateAsItWas)
{
    // A url of blanks alone is refused before the player is touched, hence the empty call log.
    EXPECT_EQ(play(episode("a", "   ")), std::optional<QString>(QStringLiteral("empty play url")));
    EXPECT_TRUE(log->calls.isEmpty());
    log->failure = QStringLiteral("decoder missing");
    EXPECT_EQ(play(episode("a")), std::optional<QString>(QStringLiteral("decoder missing")));
    EXPECT_FALSE(controller.isPlaying());
    // An episode that failed to start isn't left in the playlist either.
    EXPECT_TRUE(controller.playlist().isEmpty());
}

TEST_F(PodcastFixture, AddingTheSameCardTwiceKeepsOneOfEachAndNotifiesEachTime)
{
    QSignalSpy changed(&controller, &ChatPodcastPlaybackController::changed);
    // Four entries leave two, a then b, in the order first seen. The second call adds nothing but
    // still signals, so two calls give two signals.
    const QList<ChatPodcastItem> card = {episode("a"), episode(""), episode("b"), episode("a")};
    controller.addAllToPlaylist(card);
    controller.addAllToPlaylist(card);
    ASSERT_EQ(controller.playlist().size(), 2);
    EXPECT_EQ(controller.playlist()[0].songId, QStringLiteral("a"));
    EXPECT_EQ(controller.playlist()[1].songId, QStringLiteral("b"));
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(PodcastFixture, DisposeStopsListeningToThePlayer)
{
    play(episode("a"));
    controller.dispose();
    // The callback is empty after dispose, which means the controller replaced its callbacks in
    // the player, so a late event has nothing to call.
    EXPECT_FALSE(log->events.completed);
    EXPECT_EQ(log->calls.last(), QStringLiteral("stop"));
    // A play after dispose comes back with an error text instead of reaching the player.
    EXPECT_EQ(play(episode("b")), std::optional<QString>(QStringLiteral("player released")));
}
