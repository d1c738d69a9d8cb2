/*
 * Checks how a position becomes a stored place: the shift from WGS-84 to GCJ-02, the record's JSON
 * form, and the service that asks the geocoder and falls back on what it has stored. The fixture
 * feeds the service a permission flag and a position that tests change between calls. Services it
 * makes share one preference store, so a fresh one can read what an earlier one saved. The gateway
 * plays the geocoder; tests script its answer through a control request and count the lookups that
 * reached it.
 */
#include "common/preference_store.h"
#include "services/core/user_location.h"
#include "tests/net/network/http_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace vexo;

TEST(CoordTransformTest, KnownPairsAndTheBounds)
{
    const struct
    {
        // Longitude comes before latitude, as in the arguments of the transform. The first pair
        // moves by about 0.0062 degrees east and 0.0014 north, while the last two must come back
        // as given.
        double lng, lat, expLng, expLat;
    } cases[] = {
        {116.391, 39.907, 116.397240959, 39.908401109},   // Beijing
        {121.4737, 31.2304, 121.478223059, 31.228457738}, // Shanghai
        {140.0, 35.0, 140.0, 35.0},                       // outside: unchanged
        {72.004, 30.0, 72.004, 30.0},                     // bounds are exclusive
    };
    for (const auto &c : cases) {
        // The tolerance of 1e-8 degrees below is about a millimetre on the ground.
        const CoordResult r = CoordTransform::transformWGS84toGCJ02(c.lng, c.lat);
        EXPECT_NEAR(r.longitude, c.expLng, 1e-8) << c.lng;
        EXPECT_NEAR(r.latitude, c.expLat, 1e-8) << c.lat;
    }
}

TEST(UserLocationRecord, CoordinatesTest)
{
    // A coordinate that is zero or empty counts as absent even when the other one is there, while
    // empty names do not matter. The extra parentheses keep the commas inside the braces from
    // splitting the macro's argument.
    EXPECT_FALSE((UserLocation{"a", "b", "c", "0.000000", "31.1"}.hasCoordinates()));
    EXPECT_FALSE((UserLocation{"a", "b", "c", "121.1", ""}.hasCoordinates()));
    EXPECT_TRUE((UserLocation{"", "", "", "121.1", "31.1"}.hasCoordinates()));
    // The record goes through real JSON text, so writing and reading are checked together, and the
    // trailing zeros of 2.000000 must survive.
    const QByteArray stored = QJsonDocument(UserLocation{"p", "c", "d", "1.000000", "2.000000"}.toJson()).toJson();
    const std::optional<json::WireTree> tree = json::WireTree::parse(stored);
    ASSERT_TRUE(tree);
    const auto back = UserLocation::fromJson(tree->root());
    EXPECT_EQ(back.city, QStringLiteral("c"));
    EXPECT_EQ(back.latitude, QStringLiteral("2.000000"));
}

namespace {

class UserLocationTest : public vexo::test::HttpManagerFixture
{
protected:
    QTemporaryDir dir;
    // Members are initialised in the order they are declared, so the folder has to come before the
    // store that lives in it.
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    // An empty value stands for a device that gives no position.
    std::optional<CoordResult> position = CoordResult{121.4737, 31.2304};
    bool permitted = true;

    // Each call makes a new service over the same store, so what a new one already knows can only
    // come from there. The lambdas read the flag and the position when called, so later changes
    // reach services that already exist.
    std::unique_ptr<UserLocationService> service(const QString &key = QStringLiteral("vexo-test-geocode-key"))
    {
        return std::make_unique<UserLocationService>(
            http(), prefs, GeocodeSettings{baseUrl().toString(), key},
            UserLocationService::Sources{[this]() -> QCoro::Task<bool> { co_return permitted; },
                                         [this]() -> QCoro::Task<std::optional<CoordResult>> { co_return position; }});
    }

    // Sets the body the gateway gives to geocoder lookups, using an HTTP manager of its own so the
    // one under test is left alone.
    void answer(const QJsonObject &body)
    {
        HttpManager control([this] { return config(); }, {});
        ASSERT_TRUE(run(control.post(QStringLiteral("/__control/geocode"), {.data = QJsonObject{{"answer", body}}})).ok());
    }

    qsizetype lookups() { return gateway().requestsTo(QStringLiteral("/v3/geocode/regeo")).size(); }
};

} // namespace

TEST_F(UserLocationTest, ResolvesNamesAndReusesThemWithinTheFourthDecimal)
{
    auto s = service();
    const auto first = run(s->ensureUserLocation());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->province, QStringLiteral("上海市"));
    EXPECT_EQ(first->city, QStringLiteral("上海市")) << "an empty city list falls back to the province";
    EXPECT_EQ(first->district, QStringLiteral("浦东新区"));
    // The record holds the shifted coordinate as text with six decimals: 121.478223059 becomes
    // 121.478223.
    EXPECT_EQ(first->longitude, QStringLiteral("121.478223"));
    const auto seen = gateway().requestsTo(QStringLiteral("/v3/geocode/regeo"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].queryValue("location"), QStringLiteral("121.478223,31.228458"));
    // The user's token belongs to the app's own server and must not travel to the geocoder. Header
    // names ignore case, hence the lowering.
    for (const auto &[name, value] : seen[0].headers())
        EXPECT_NE(name.toLower(), QByteArray("x-user-token")) << "no common headers go to the geocoder";

    // A move in the 5th decimal asks nobody.
    position = CoordResult{121.47371, 31.23041};
    // Both coordinates moved by 0.00001 degrees, about a metre, so the names already held still
    // apply.
    EXPECT_EQ(run(s->ensureUserLocation())->district, QStringLiteral("浦东新区"));
    EXPECT_EQ(lookups(), 1);

    // Stored and read back by a fresh service.
    EXPECT_EQ(service()->loadCached()->district, QStringLiteral("浦东新区"));
}

TEST_F(UserLocationTest, AFailedAnswerKeepsTheCachedNamesWithTheNewCoordinates)
{
    auto s = service();
    // Fills the store with Shanghai's names, which the failures below fall back on.
    ASSERT_TRUE(run(s->ensureUserLocation()));
    // Far beyond the fourth decimal, so the stored names cannot simply be reused and the geocoder
    // has to be asked.
    position = CoordResult{116.391, 39.907};
    answer(QJsonObject{{"status", "0"}, {"info", "DAILY_QUERY_OVER_LIMIT"}, {"infocode", "10003"}});
    const auto after = run(s->ensureUserLocation());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->province, QStringLiteral("上海市"));
    // The names stay Shanghai's while the coordinates follow the device: 116.391 shifts to
    // 116.397240959, written as 116.397241.
    EXPECT_EQ(after->longitude, QStringLiteral("116.397241"));

    // A wrong key is a failure as well, never empty names.
    position = CoordResult{113.0, 23.0};
    // A new service holds nothing in memory, so the names it gives come from the shared store.
    const auto wrongKey = run(service(QStringLiteral("other"))->ensureUserLocation());
    EXPECT_EQ(wrongKey->province, QStringLiteral("上海市"));
}

TEST_F(UserLocationTest, NoPermissionNoPositionOrOriginGiveTheCache)
{
    // Nothing has been stored in this test, so giving the cache means giving nothing.
    permitted = false;
    EXPECT_FALSE(run(service()->ensureUserLocation()));
    permitted = true;
    position = std::nullopt;
    EXPECT_FALSE(run(service()->ensureUserLocation()));
    // A zero origin is refused before a request is made, as the count below shows.
    EXPECT_FALSE(run(service()->lookup(0, 0)));
    EXPECT_EQ(lookups(), 0);
}

TEST_F(UserLocationTest, TwoChatsAtOnceShareOneResolution)
{
    auto s = service();
    // Both are asked for before either is waited on, so they overlap; a single lookup shows that
    // the second joined the first.
    auto a = s->ensureForChatSession();
    auto b = s->ensureForChatSession();
    EXPECT_TRUE(run(std::move(a)));
    EXPECT_TRUE(run(std::move(b)));
    EXPECT_EQ(lookups(), 1);
}

TEST_F(UserLocationTest, WithoutAConfiguredGeocoderNothingIsSentAndTheNamesStay)
{
    // Written straight under the service's key, with coordinates that cannot be mistaken for the
    // current position.
    prefs->setString(UserLocationService::kPreferenceKey,
                     QStringLiteral(R"({"province":"上海市","city":"上海市","district":"徐汇区","longitude":"1.0","latitude":"2.0"})"));
    // Built by hand because the fixture's helper fills in the gateway's address.
    UserLocationService s(http(), prefs, GeocodeSettings{},
                          UserLocationService::Sources{[this]() -> QCoro::Task<bool> { co_return permitted; },
                                                       [this]() -> QCoro::Task<std::optional<CoordResult>> { co_return position; }});
    const auto resolved = run(s.ensureUserLocation());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->district, QStringLiteral("徐汇区"));
    // The shift needs no geocoder, so the stored 1.0 still gives way to the current position.
    EXPECT_EQ(resolved->longitude, QStringLiteral("121.478223"));
    EXPECT_EQ(lookups(), 0);
}

// A record whose coordinates were written as JSON numbers reads back with every digit.
TEST(UserLocationRecord, NumericFieldsKeepTheirExactText)
{
    // 9007199254740993 is 2 to the power 53 plus 1, the first whole number a double cannot hold; a
    // reader going through double would end it in 992.
    const struct
    {
        const char *raw;
        const char *text;
    } cases[] = {
        {"121.478223123456", "121.478223123456"}, // 'g' with 12 digits cut this to 121.478223123
        {"-33.8688197", "-33.8688197"},
        {"0.1", "0.1"},
        {"116", "116"},
        {"9007199254740993", "9007199254740993"},
        {"1734249600123", "1734249600123"},
    };
    for (const auto &c : cases) {
        // The text is spliced in without quotes, which makes it a JSON number with exactly these
        // digits; a JSON builder could reformat it.
        const QByteArray json = QByteArray(R"({"province":"p","longitude":)") + c.raw + R"(,"latitude":)" + c.raw + "}";
        const std::optional<json::WireTree> tree = json::WireTree::parse(json);
        ASSERT_TRUE(tree) << c.raw;
        const auto record = UserLocation::fromJson(tree->root());
        EXPECT_EQ(record.longitude, QString::fromLatin1(c.text)) << c.raw;
        EXPECT_EQ(record.latitude, QString::fromLatin1(c.text)) << c.raw;
    }
}

namespace {
// A Qt message handler is a plain function and cannot capture, so the lines are collected in a
// global. They are appended without a lock.
QStringList g_locationLog;
void captureLocationLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_locationLog << message;
}
} // namespace

TEST_F(UserLocationTest, NumericNamesAndStatusKeepTheirTextWhileLogsCutCoordinates)
{
    const struct
    {
        // The largest value is built from a 64-bit integer, since a double would lose its last
        // digit before the service saw it.
        QJsonValue district;
        const char *text;
    } cases[] = {
        {QJsonValue(qint64(9007199254740993LL)), "9007199254740993"}, // was "9.0072e+15"
        {QJsonValue(310115), "310115"},
        {QJsonValue(-12), "-12"},
        {QJsonValue(0.1), "0.1"},
        {QJsonValue(1734249600123LL), "1734249600123"},
    };
    for (const auto &c : cases) {
        // The position is the same in each round, so names left from the previous one would be
        // reused and the new district never fetched.
        prefs->remove(UserLocationService::kPreferenceKey);
        const QJsonObject component{{"province", "上海市"}, {"city", "上海市"}, {"district", c.district}};
        answer(QJsonObject{{"status", 1}, {"regeocode", QJsonObject{{"addressComponent", component}}}});
        g_locationLog.clear();
        const auto previous = qInstallMessageHandler(captureLocationLog);
        const auto resolved = run(service()->ensureUserLocation());
        // The old handler goes back before the assertions, so a fatal failure cannot leave the
        // capturing one installed.
        qInstallMessageHandler(previous);
        ASSERT_TRUE(resolved) << c.text;
        EXPECT_EQ(resolved->district, QString::fromLatin1(c.text)) << "a numeric status 1 is a success too";
        // The request keeps six decimals; the log lines keep two.
        EXPECT_EQ(resolved->longitude, QStringLiteral("121.478223"));
        const QString log = g_locationLog.join('\n');
        // Rounded to two decimals, 121.478223 and 31.228458 become 121.48 and 31.23; a line
        // containing 121.478 would give away more.
        EXPECT_TRUE(log.contains(QStringLiteral("(121.48,31.23)"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("121.478"))) << log.toStdString();
    }
    const auto seen = gateway().requestsTo(QStringLiteral("/v3/geocode/regeo"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().queryValue("location"), QStringLiteral("121.478223,31.228458"));
}
