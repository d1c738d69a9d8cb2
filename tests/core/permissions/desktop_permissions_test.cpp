#include "services/core/desktop_permissions.h"

#include "platform/engine/engine_messenger.h"
#include "platform/engine/method_channel.h"
#include "platform/os/registry_hive.h"

#include "tests/support/gateway_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;
using engine::StandardValue;
using vexo::test::waitUntil;

namespace {

using K = DesktopPermissionKind;
using PermissionStatus = DesktopPermissionStatus;

// A consent store whose readings come from a table of (root + suffix) -> reading.
WindowsConsentStore tableStore(std::map<QString, ConsentReading> readings)
{
    // The lambda holds its own copy of the table, so the store can outlive this call. It ignores
    // the root argument and matches the end of the key path; entries are tried in key order and
    // the first match wins.
    return WindowsConsentStore([readings](const QString &, const QString &keyPath) {
        for (const auto &[suffix, reading] : readings) {
            if (keyPath.endsWith(suffix))
                return reading;
        }
        return ConsentReading::missing;
    });
}

// A host permissions channel that answers with a fixed value (or not at all when null).
class HostAnswer
{
public:
    explicit HostAnswer(std::optional<StandardValue> answer)
        : m_channel(m_messenger.nativeSide(), QStringLiteral("vexo.desktop/permissions"))
    {
        if (answer) {
            // The answer is captured by value because the handler runs later, after the
            // constructor argument is gone.
            m_channel.setMethodCallHandler([answer](const engine::MethodCall &, engine::MethodResultPtr r) {
                r->success(*answer);
            });
        }
    }
    engine::BinaryMessenger &app() { return m_messenger.appSide(); }

private:
    // The messenger must stay declared before the channel: members are built in this order and
    // destroyed in reverse, and the channel is constructed from the messenger's native side.
    engine::EngineMessenger m_messenger;
    engine::MethodChannel m_channel;
};

// Turns a callback into a return value by waiting until it has delivered. The result type comes
// first because callers have to name it, while the type of the call is deduced. If nothing
// arrives, the check fails without ending the test and a default-built value is returned, so the
// result type needs a default constructor.
template <typename T, typename Call>
T awaitCallback(Call call)
{
    std::optional<T> out;
    call([&](T v) { out = v; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(T{});
}

} // namespace

TEST(PermissionVotes, DenyWinsThenGrantThenUnavailable)
{
    // An empty vote means that the source has no opinion. Consent true with host false is denied,
    // an empty consent with host true is granted, and two empty votes give unavailable.
    const struct
    {
        std::optional<bool> consent, host;
        PermissionStatus expected;
    } cases[] = {
        {true, false, PermissionStatus::denied},  {false, true, PermissionStatus::denied},       {std::nullopt, true, PermissionStatus::granted},
        {true, std::nullopt, PermissionStatus::granted}, {std::nullopt, std::nullopt, PermissionStatus::unavailable}, {false, std::nullopt, PermissionStatus::denied},
    };
    for (const auto &c : cases)
        EXPECT_EQ(combinePermissionVotes(c.consent, c.host), c.expected);
}

TEST(PermissionVotes, HostAnswerReading)
{
    engine::ValueMap map;
    map[StandardValue("microphone")] = StandardValue(true);
    map[StandardValue("camera")] = StandardValue("limited");
    map[StandardValue("photos")] = StandardValue("notDetermined");
    map[StandardValue("location")] = StandardValue(1);
    map[StandardValue("calendar")] = StandardValue("Granted"); // case-sensitive: no value
    const PermissionVotes votes = readHostPermissionAnswer(StandardValue(map));
    // Both true and the word "limited" count as a grant. The integer 1 further down is not a
    // boolean, so it gives no vote.
    EXPECT_EQ(votes.value(K::microphone), true);
    EXPECT_EQ(votes.value(K::camera), true);
    EXPECT_EQ(votes.value(K::photos), std::nullopt) << "not determined means ask, not deny";
    EXPECT_EQ(votes.value(K::location), std::nullopt);
    EXPECT_EQ(votes.value(K::calendar), std::nullopt);
    // An answer that is not a map yields no votes at all.
    EXPECT_TRUE(readHostPermissionAnswer(StandardValue("x")).isEmpty());
}

TEST(ConsentStore, ThreeLocationsAndTheHiveFiles)
{
    const auto votes = tableStore({{"ConsentStore\\microphone", ConsentReading::allow},
                                   {"webcam\\NonPackaged", ConsentReading::deny},
                                   {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager"
                                    "\\ConsentStore\\webcam",
                                    ConsentReading::allow}})
                           .checkAll();
    EXPECT_EQ(votes.value(K::microphone), true);
    EXPECT_EQ(votes.value(K::camera), false) << "a deny under NonPackaged beats an allow under HKLM";
    // The table has no entry for the calendar, so its reading is missing, which gives no vote and
    // not a denial.
    EXPECT_EQ(votes.value(K::calendar), std::nullopt);

    // The real reader over the hive files: value in capitals, "Prompt" counts as no reading.
    auto user = os::RegistryHive::open(os::RegistryRoot::CurrentUser);
    const QString base = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\");
    ASSERT_TRUE(user.setString(base + QStringLiteral("location"), QStringLiteral("Value"), QStringLiteral("ALLOW")));
    // The calendar permission is looked up under the name appointments, so this entry is the one
    // behind the calendar check below.
    ASSERT_TRUE(user.setString(base + QStringLiteral("appointments"), QStringLiteral("Value"), QStringLiteral("Prompt")));
    // Built without a reader, the store uses its own, so both values have to be written before
    // this call.
    const auto real = WindowsConsentStore().checkAll();
    EXPECT_EQ(real.value(K::location), true);
    EXPECT_EQ(real.value(K::calendar), std::nullopt);
}

TEST(DesktopPermissionsCheck, CombinesTheStoreWithTheHost)
{
    engine::ValueMap map;
    map[StandardValue("microphone")] = StandardValue(false);
    map[StandardValue("calendar")] = StandardValue(true);
    HostAnswer host{StandardValue(map)};
    // The braces give the host messenger, the consent store and the capture check, which is left
    // empty here.
    DesktopPermissions permissions({&host.app(), tableStore({{"microphone", ConsentReading::allow}}), {}});
    const auto all = awaitCallback<DesktopPermissionStatuses>([&](auto cb) { permissions.checkAllStatuses(cb); });
    // The result has an entry for every kind, including those on which neither source voted; these
    // read as unavailable, as the camera does below.
    EXPECT_EQ(all.size(), 6);
    // The store allows the microphone but the host says false, and the denial wins. The calendar
    // is granted on the host's vote alone.
    EXPECT_EQ(all.value(K::microphone), PermissionStatus::denied);
    EXPECT_EQ(all.value(K::calendar), PermissionStatus::granted);
    EXPECT_EQ(all.value(K::camera), PermissionStatus::unavailable);
    EXPECT_FALSE(permissions.openSystemSettings(K::photos));
    EXPECT_EQ(systemSettingsPage(K::photos), QStringLiteral("ms-settings:privacy-broadfilesystemaccess"));
}

TEST(DesktopPermissionsCheck, AnUndecidableMicrophoneIsNeverPermanentlyDenied)
{
    for (const bool source : {false, true}) {
        HostAnswer host(std::nullopt); // no handler: not implemented, silently empty
        DesktopPermissions permissions({&host.app(), tableStore({}), [source] { return source; }});
        const auto status = awaitCallback<MicPermissionState>([&](auto cb) { permissions.microphoneStatus(cb); });
        const auto request = awaitCallback<MicPermissionState>([&](auto cb) { permissions.requestMicrophone(cb); });
        const auto record = awaitCallback<MeetingRecordPermissionResult>([&](auto cb) { permissions.checkMeetingRecord(cb); });
        if (source) {
            // With neither source voting, the capture check decides: something to capture means
            // granted, nothing means denied.
            EXPECT_EQ(status, MicPermissionState::granted);
            EXPECT_TRUE(record.allowed);
        } else {
            EXPECT_EQ(status, MicPermissionState::denied);
            EXPECT_EQ(request, MicPermissionState::denied) << "unknown is not permanently denied";
            EXPECT_FALSE(record.allowed);
            EXPECT_TRUE(record.microphoneDenied);
        }
    }
}

TEST(DesktopPermissionsCheck, AnExplicitDenialStaysPermanent)
{
    // There is no host messenger here, so the store's denial decides alone. The capture check
    // returns true to show that it cannot override an explicit denial.
    DesktopPermissions permissions({nullptr, tableStore({{"microphone", ConsentReading::deny}}), [] { return true; }});
    EXPECT_EQ(awaitCallback<MicPermissionState>([&](auto cb) { permissions.requestMicrophone(cb); }),
              MicPermissionState::permanentlyDenied);
    EXPECT_FALSE(awaitCallback<MeetingRecordPermissionResult>([&](auto cb) { permissions.checkMeetingRecord(cb); }).allowed);
}

TEST(DesktopPermissionsCheck, AHostThatHasNotAskedYetIsNoDenial)
{
    for (const bool source : {false, true}) {
        engine::ValueMap map;
        map[StandardValue("microphone")] = StandardValue("notDetermined");
        // Unlike a host without a handler, this one does answer, but its word carries no vote, so
        // the outcome must again not be a permanent denial.
        HostAnswer host{StandardValue(map)};
        DesktopPermissions permissions({&host.app(), tableStore({}), [source] { return source; }});
        const auto request = awaitCallback<DesktopPermissionRequestResult>(
            [&](auto cb) { permissions.checkAndRequestIfNeeded(K::microphone, cb); });
        EXPECT_FALSE(request.permanentlyDenied) << "source " << source;
        EXPECT_NE(awaitCallback<MicPermissionState>([&](auto cb) { permissions.requestMicrophone(cb); }),
                  MicPermissionState::permanentlyDenied)
            << "source " << source;
        // With something to capture, nothing stands in the way of recording.
        EXPECT_EQ(awaitCallback<MeetingRecordPermissionResult>([&](auto cb) { permissions.checkMeetingRecord(cb); }).allowed,
                  source);
    }
}
