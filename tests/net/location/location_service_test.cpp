/*
 * Drives the location service with a replayed NMEA log and checks when its position stream runs
 * and which position it gives. The fixture writes the log to a temporary folder, wraps it as a
 * position source and builds a service whose permission answer is a flag the tests flip. Tests
 * then ask for positions, pause and resume the application, or let a factory make the source late,
 * and read back the subscription state and the coordinates. The last test hands the position on to
 * the user location service and checks what the geocoder was asked.
 */
#include "common/preference_store.h"
#include "platform/location/qt_position_source.h"
#include "services/location/location_service.h"
#include "tests/net/network/http_test_support.h"
#include "tests/support/nmea_track.h"

#include <QCoreApplication>
#include <QFile>
#include <QNmeaPositionInfoSource>
#include <QTemporaryDir>

using namespace vexo;

namespace {

// A replayed NMEA log written by the test: Shanghai, then a few metres further, then Beijing.
class LocationServiceTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        // A fatal failure here keeps the test body from running, so nmeaSource can count on the
        // file being there.
        ASSERT_TRUE(test::writeNmeaTrack(dir.filePath("track.nmea")));
    }

    std::unique_ptr<LocationService::Source> nmeaSource()
    {
        // Simulation mode plays the log at the pace of its own timestamps, so the first fix can be
        // seen before the later ones replace it.
        auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
        auto *device = new QFile(dir.filePath("track.nmea"), source.get()); // owned by the source
        EXPECT_TRUE(device->open(QIODevice::ReadOnly));
        source->setDevice(device);
        return std::make_unique<location::QtPositionSource>(std::move(source));
    }

    // The source may be null. The permission lambda reads the flag when it is called, so a test
    // can change it after the service exists, but the service must not outlive the fixture.
    std::unique_ptr<LocationService> service(std::unique_ptr<LocationService::Source> source)
    {
        return std::make_unique<LocationService>(std::move(source), [this]() -> QCoro::Task<bool> { co_return permitted; });
    }

    QTemporaryDir dir;
    bool permitted = true;
};

} // namespace

TEST_F(LocationServiceTest, ASingleFixFromTheLogThenTheStreamReplacesThePosition)
{
    auto location = service(nmeaSource());
    const auto first = run(location->getLastKnownPosition());
    ASSERT_TRUE(first);
    // A tolerance of 1e-6 degrees is about a tenth of a metre, tight enough to tell this fix from
    // one a few metres further on.
    EXPECT_NEAR(first->latitude, 31.2304, 1e-6);
    EXPECT_NEAR(first->longitude, 121.4737, 1e-6);
    EXPECT_TRUE(location->isSubscribed()) << "the stream starts once a position was asked for";

    // The stream plays the rest of the log; the last position is the one kept.
    ASSERT_TRUE(test::waitUntil([&] {
        // Fixes arrive through the event loop while the log plays, so the position is polled;
        // 39.907 is Beijing's latitude, the last place in the log.
        const auto now = run(location->getLastKnownPosition());
        return now && std::abs(now->latitude - 39.907) < 1e-6;
    }));
    location->stop();
    EXPECT_FALSE(location->isSubscribed());
}

TEST_F(LocationServiceTest, StartFollowsThePermissionAndTheApplicationState)
{
    permitted = false;
    auto location = service(nmeaSource());
    run(location->init());
    EXPECT_FALSE(location->isSubscribed()) << "no permission, no stream";

    permitted = true;
    // Flipping the flag tells the service nothing by itself; it takes another start to ask for
    // permission again.
    run(location->start());
    EXPECT_TRUE(location->isSubscribed());
    location->setApplicationActive(false);
    EXPECT_FALSE(location->isSubscribed()) << "a paused application stops the stream";
    location->setApplicationActive(true);
    // Pausing is checked right after the call, but resuming is given time, since the stream may
    // come back after the call has returned.
    ASSERT_TRUE(test::waitUntil([&] { return location->isSubscribed(); }));
    const auto primed = run(location->getLastKnownPosition());
    ASSERT_TRUE(primed) << "start primed the position";
}

// The GUI application's foreground signal reaches the service without anyone wiring it up.
TEST_F(LocationServiceTest, FollowsTheApplicationsForegroundSignalOnceInitialised)
{
    // Raises the signal by name through the meta-object, so an application object without it makes
    // the assertion fail. The direct connection emits it before invokeMethod returns. ASSERT_TRUE
    // leaves only this lambda, not the test.
    const auto announce = [](Qt::ApplicationState state) {
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "applicationStateChanged",
                                              Qt::DirectConnection, Q_ARG(Qt::ApplicationState, state)));
    };
    auto location = service(nmeaSource());
    announce(Qt::ApplicationActive);
    EXPECT_FALSE(location->isSubscribed()) << "not followed before init";

    run(location->init());
    ASSERT_TRUE(location->isSubscribed());
    announce(Qt::ApplicationInactive);
    EXPECT_FALSE(location->isSubscribed());
    announce(Qt::ApplicationActive);
    EXPECT_TRUE(test::waitUntil([&] { return location->isSubscribed(); }));
}

// The platform's source is made when a position is first wanted, once, and then serves as a given one.
TEST_F(LocationServiceTest, AFactoryMadeSourceWaitsForTheFirstWantedPosition)
{
    int made = 0;
    auto location = std::make_unique<LocationService>(
        LocationService::SourceFactory([&] {
            ++made;
            return nmeaSource();
        }),
        [this]() -> QCoro::Task<bool> { co_return permitted; });
    // Neither stopping nor becoming active counts as wanting a position, so the factory must not
    // run for them.
    location->stop();
    location->setApplicationActive(true);
    EXPECT_EQ(made, 0) << "nothing has asked for a position yet";

    const auto first = run(location->getLastKnownPosition());
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->latitude, 31.2304, 1e-6);
    // Both calls go through the source made for the first request, so the counter stays at 1.
    run(location->init());
    run(location->getLastKnownPosition());
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(location->isSubscribed());

    int none = 0;
    // A null result from the factory is remembered: the request and the start that follow leave
    // the counter at 1 instead of trying again, and neither gives a position or a stream.
    LocationService empty(LocationService::SourceFactory([&] {
                              ++none;
                              return std::unique_ptr<LocationService::Source>();
                          }),
                          LocationService::PermissionCheck());
    EXPECT_FALSE(run(empty.getLastKnownPosition()));
    run(empty.start());
    EXPECT_FALSE(empty.isSubscribed());
    EXPECT_EQ(none, 1) << "a platform without a source is asked once";
}

TEST_F(LocationServiceTest, WithoutASourceThereIsNoPosition)
{
    auto location = service(nullptr);
    run(location->start());
    EXPECT_FALSE(location->isSubscribed());
    EXPECT_FALSE(run(location->getLastKnownPosition()));
}

TEST_F(LocationServiceTest, TheUserLocationComesFromTheReplayedLogThroughTheGeocoder)
{
    auto location = service(nmeaSource());
    QTemporaryDir prefsDir;
    auto prefs = std::make_shared<PreferenceStore>(prefsDir.filePath("prefs.json"));
    // Captures the location service by reference, which holds because that one is declared earlier
    // and so destroyed later.
    UserLocationService users(
        http(), prefs, GeocodeSettings{baseUrl().toString(), QStringLiteral("vexo-test-geocode-key")},
        {[this]() -> QCoro::Task<bool> { co_return permitted; },
         [&location]() -> QCoro::Task<std::optional<CoordResult>> {
             co_await location->init();
             auto position = co_await location->getLastKnownPosition();
             co_return position;
         }});
    const auto resolved = run(users.ensureUserLocation());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->province, QStringLiteral("上海市"));
    const auto seen = gateway().requestsTo(QStringLiteral("/v3/geocode/regeo"));
    ASSERT_EQ(seen.size(), 1);
    // The fix 121.4737, 31.2304 moves by about 0.0045 degrees east and 0.0019 south, and is sent
    // longitude first with six decimals.
    EXPECT_EQ(seen[0].queryValue("location"), QStringLiteral("121.478223,31.228458")) << "GCJ-02 of the first fix";
}
