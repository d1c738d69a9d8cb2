// Where the player reads a recording from, against the stand-in store.

#include "services/meeting/meeting_audio_source.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/object_store_state.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using gateway::ObjectStoreState;

class MeetingAudioSourceTest : public test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        test::HttpManagerFixture::SetUp();
        for (int i = 0; i < 40'000; ++i)
            recording.append(char(i * 7));
        gateway().areaState<ObjectStoreState>().objects.insert(
            kKey, ObjectStoreState::Object(recording, "audio/wav", gateway::ossEtagOf(recording)));
    }

    [[nodiscard]] QString signedUrl(const QString &key) const
    {
        return ObjectStoreState::signedGetUrl(baseUrl(), key, QDateTime::currentSecsSinceEpoch() + 600).toString(QUrl::FullyEncoded);
    }

    const QString kKey = QStringLiteral("quarnasst/quarn/meeting/u-1/rec.wav");
    QByteArray recording;
};

// A store that serves ranges is streamed from; one that answers a ranged read with the whole object
// is copied whole first and the copy played (its bytes the object's); one that gives nothing gives
// no address. No copy outlives the source.
TEST_F(MeetingAudioSourceTest, ARecordingIsStreamedOnlyFromAStoreThatServesRanges)
{
    enum class Outcome { streamed, copied, none };
    const struct
    {
        const char *name;
        std::optional<ObjectStoreState::Fault> fault;
        bool missing;
        Outcome outcome;
    } cases[] = {
        {"ranges served", std::nullopt, false, Outcome::streamed},
        {"ranges ignored", ObjectStoreState::Fault{ObjectStoreState::Fault::Action::ignoreRange, ObjectStoreState::Kind::get, 5}, false, Outcome::copied},
        {"object missing", std::nullopt, true, Outcome::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto &store = gateway().areaState<ObjectStoreState>();
        store.clearFaults();
        if (c.fault)
            store.addFault(*c.fault);
        const QString url = signedUrl(c.missing ? QStringLiteral("quarnasst/none.wav") : kKey);
        auto source = std::make_shared<MeetingAudioSource>(http());
        const std::optional<QString> playable = run(source->playable(url));
        switch (c.outcome) {
        case Outcome::streamed: EXPECT_EQ(playable, url); break;
        case Outcome::none: EXPECT_FALSE(playable); break;
        case Outcome::copied: {
            ASSERT_TRUE(playable);
            const QUrl copy(*playable);
            ASSERT_TRUE(copy.isLocalFile()) << playable->toStdString();
            QFile file(copy.toLocalFile());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), recording);
            file.close();
            source.reset();
            EXPECT_FALSE(QFileInfo::exists(copy.toLocalFile())) << "the copy outlived its source";
            break;
        }
        }
    }
}

} // namespace
} // namespace vexo
