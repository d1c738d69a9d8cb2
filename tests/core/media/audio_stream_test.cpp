/*
 * Checks how a PCM stream hands out events when its listeners change it from inside their own
 * callbacks. The fixture attaches three listeners that note each chunk, error and end, and a test
 * plugs an action into one of them before it adds a chunk. Delivery is synchronous, so the results
 * can be read right after `add` returns. The rules that come out are that a cancelled listener is
 * skipped at once, a new one waits for the next event, and closing cuts the current event short.
 */
#include "services/media/audio_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace vexo;

namespace {

// Three listeners recording what reached them; each may act on the stream from inside its callback.
class AudioStreamDispatch : public ::testing::Test
{
protected:
    // Each handler looks up `onData[i]` when it runs, so a test may set the action after
    // listening. The chunk is noted first, so it counts even if the action cancels the listener.
    void listenAll()
    {
        for (int i = 0; i < 3; ++i) {
            subs[i] = stream.listen({[this, i](const QByteArray &chunk) {
                                         seen[i].push_back(chunk);
                                         if (onData[i])
                                             onData[i]();
                                     },
                                     [this, i](const AudioError &) { ++errors[i]; }, [this, i] { ++ends[i]; }});
        }
    }

    PcmStream stream;
    // Resetting an entry cancels that listener; holding it keeps the listener attached.
    StreamSubscriptionPtr subs[3];
    std::function<void()> onData[3];
    std::vector<QByteArray> seen[3];
    int errors[3] = {};
    int ends[3] = {};
};

} // namespace

TEST_F(AudioStreamDispatch, EveryListenerGetsEachEventInOrderOfListening)
{
    std::vector<int> order;
    listenAll();
    for (int i = 0; i < 3; ++i)
        onData[i] = [&order, i] { order.push_back(i); };
    stream.add("a");
    stream.addError(AudioError::state(QStringLiteral("x")));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i], std::vector<QByteArray>{"a"});
        EXPECT_EQ(errors[i], 1);
    }
}

TEST_F(AudioStreamDispatch, ListenerCancellingItselfFinishesItsCallbackAndHearsNoMore)
{
    listenAll();
    bool afterReset = false;
    onData[1] = [this, &afterReset] {
        subs[1].reset();
        afterReset = true; // the running handler outlives its own subscription
    };
    stream.add("a");
    stream.add("b");
    EXPECT_TRUE(afterReset);
    EXPECT_EQ(seen[0], (std::vector<QByteArray>{"a", "b"}));
    EXPECT_EQ(seen[1], std::vector<QByteArray>{"a"});
    EXPECT_EQ(seen[2], (std::vector<QByteArray>{"a", "b"}));
}

TEST_F(AudioStreamDispatch, ListenerCancelledByAnEarlierOneMissesTheEventUnderWay)
{
    listenAll();
    // Listener 2 has not been reached yet when listener 0 cancels it, so it must miss even this
    // chunk.
    onData[0] = [this] { subs[2].reset(); };
    stream.add("a");
    EXPECT_EQ(seen[1], std::vector<QByteArray>{"a"});
    EXPECT_TRUE(seen[2].empty());
}

TEST_F(AudioStreamDispatch, ListenerAddedDuringAnEventHearsOnlyTheNextOne)
{
    listenAll();
    std::vector<QByteArray> late;
    StreamSubscriptionPtr lateSub;
    onData[1] = [this, &late, &lateSub] {
        // Subscribes once: the action also runs for the second chunk, where a new subscription
        // would replace the first.
        if (!lateSub)
            lateSub = stream.listen({[&late](const QByteArray &chunk) { late.push_back(chunk); }, {}, {}});
    };
    stream.add("a");
    EXPECT_TRUE(late.empty());
    EXPECT_EQ(seen[2], std::vector<QByteArray>{"a"});
    stream.add("b");
    EXPECT_EQ(late, std::vector<QByteArray>{"b"});
}

TEST_F(AudioStreamDispatch, CloseDuringAnEventEndsEveryoneAndStopsTheEvent)
{
    listenAll();
    onData[0] = [this] { stream.close(); };
    stream.add("a");
    EXPECT_EQ(seen[0], std::vector<QByteArray>{"a"});
    EXPECT_TRUE(seen[1].empty());
    EXPECT_TRUE(seen[2].empty());
    // Each listener is told of the end once, including the two that missed the chunk.
    EXPECT_EQ(ends[0] + ends[1] + ends[2], 3);
    stream.add("b");
    EXPECT_EQ(seen[0].size(), 1u);
}

TEST_F(AudioStreamDispatch, StreamDroppedFromInsideACallbackFinishesTheEvent)
{
    auto owned = std::make_unique<PcmStream>();
    std::vector<int> heard;
    auto first = owned->listen({[&owned, &heard](const QByteArray &) {
                                    heard.push_back(1);
                                    // Destroys the stream while its own `add` is still running, so
                                    // delivery must not depend on the stream object; the second
                                    // listener is still served.
                                    owned.reset();
                                },
                                {}, {}});
    auto second = owned->listen({[&heard](const QByteArray &) { heard.push_back(2); }, {}, {}});
    owned->add("a");
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
}

TEST(AudioStreamListeners, FirstListenAndLastCancelHooks)
{
    int firsts = 0;
    int lasts = 0;
    PcmStream stream([&firsts] { ++firsts; }, [&lasts] { ++lasts; });
    // Empty handlers still count as a listener, which is what the two hooks go by.
    auto a = stream.listen({});
    auto b = stream.listen({});
    EXPECT_EQ(firsts, 1);
    a.reset();
    EXPECT_EQ(lasts, 0);
    b.reset();
    EXPECT_EQ(lasts, 1);
    EXPECT_FALSE(stream.hasListener());

    stream.close();
    bool done = false;
    // Listening to a closed stream reports the end before `listen` returns, and does not run the
    // first-listener hook again.
    auto late = stream.listen({{}, {}, [&done] { done = true; }});
    EXPECT_TRUE(done);
    EXPECT_EQ(firsts, 1);
}
