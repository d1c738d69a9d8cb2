/*
 * Answers whether the app may use six capabilities, each as true, false or null. Every row joins
 * two sources: a check of the device or service, and the consent entries read from three registry
 * locations. A denial from either side decides the row, an allow comes next, and null is left when
 * neither side knows. The sources are functions handed in from outside, so the same code runs on
 * the live system or on substitutes; the channel keeps them and works the map out anew on every
 * call.
 */
#include "host/desktop_permissions_channel.h"

#include "platform/audio/capture_source_probe.h"
#include "platform/os/registry_hive.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>

#include <memory>

namespace vexo::host {
namespace {

const QString kConsentStore =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\");

// The value buffer holds 128 bytes, terminator included.
constexpr qint64 kConsentValueBytes = 128;

} // namespace

// Example: a camera is present (allow) but the consent store says deny, so the first test gives
// false. An unknown device with an allowing consent store gives true.
engine::StandardValue combinePermissionAnswers(PermissionAnswer device, PermissionAnswer consent)
{
    if (device == PermissionAnswer::Deny || consent == PermissionAnswer::Deny)
        return engine::StandardValue(false);
    if (device == PermissionAnswer::Allow || consent == PermissionAnswer::Allow)
        return engine::StandardValue(true);
    return {};
}

// A missing value, a value of another type, one longer than the buffer and any other text are
// unknown, not a denial, so a malformed entry does not block a feature by itself.
PermissionAnswer readConsentStoreValue(const vexo::os::RegistryHive &hive, const QString &keyPath)
{
    const std::optional<vexo::os::RegistryValue> value = hive.value(keyPath, QStringLiteral("Value"));
    if (!value || value->type != vexo::os::RegistryValue::Type::String || value->dataBytes() > kConsentValueBytes)
        return PermissionAnswer::Unknown;
    if (value->text.compare(QLatin1String("Deny"), Qt::CaseInsensitive) == 0)
        return PermissionAnswer::Deny;
    if (value->text.compare(QLatin1String("Allow"), Qt::CaseInsensitive) == 0)
        return PermissionAnswer::Allow;
    return PermissionAnswer::Unknown;
}

PermissionAnswer queryConsentStoreStatus(const PermissionSources &sources, const QString &capability)
{
    const QString key = kConsentStore + capability;
    // All three places are read, and a denial in any one of them wins whatever the order: machine
    // allow, user unknown and NonPackaged deny give deny.
    const PermissionAnswer answers[] = {
        readConsentStoreValue(sources.localMachine(), key),
        readConsentStoreValue(sources.currentUser(), key),
        readConsentStoreValue(sources.currentUser(), key + QStringLiteral("\\NonPackaged")),
    };
    bool allowed = false;
    for (PermissionAnswer answer : answers) {
        if (answer == PermissionAnswer::Deny)
            return PermissionAnswer::Deny;
        allowed = allowed || answer == PermissionAnswer::Allow;
    }
    return allowed ? PermissionAnswer::Allow : PermissionAnswer::Unknown;
}

PermissionAnswer notificationServiceAnswer(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return PermissionAnswer::Unknown;
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    // A failed query yields false here and falls through to the list of startable services; if
    // that call fails too, the answer is deny.
    if (bus.interface()->isServiceRegistered(name).value())
        return PermissionAnswer::Allow;
    const QDBusReply<QStringList> startable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return startable.isValid() && startable.value().contains(name) ? PermissionAnswer::Allow : PermissionAnswer::Deny;
}

engine::StandardValue buildPermissionStatuses(const PermissionSources &sources)
{
    const auto unknown = [] { return PermissionAnswer::Unknown; };
    // The reply key and the consent-store name differ in several rows: camera looks up webcam,
    // photos looks up picturesLibrary.
    const struct
    {
        const char *key;
        std::function<PermissionAnswer()> device;
        const char *capability;
    } rows[] = {
        {"microphone", sources.microphoneDevice, "microphone"},
        {"camera", sources.cameraDevice, "webcam"},
        // No location service stands in here: only the consent store can tell.
        {"location", unknown, "location"},
        {"photos", unknown, "picturesLibrary"},
        {"notifications", sources.notificationService, "userNotificationListener"},
        {"calendar", unknown, "appointments"},
    };
    engine::ValueMap statuses;
    for (const auto &row : rows) {
        // An empty device function counts as unknown. The two hive functions have no such guard
        // and must be set.
        const PermissionAnswer device = row.device ? row.device() : PermissionAnswer::Unknown;
        statuses[engine::StandardValue(row.key)] =
            combinePermissionAnswers(device, queryConsentStoreStatus(sources, QString::fromLatin1(row.capability)));
    }
    return engine::StandardValue(std::move(statuses));
}

PermissionSources systemPermissionSources()
{
    // Held by shared pointers so that copies of the sources use the same open hives, and the
    // references handed out stay valid while any copy lives.
    auto machine = std::make_shared<vexo::os::RegistryHive>(
        vexo::os::RegistryHive::open(vexo::os::RegistryRoot::LocalMachine));
    auto user = std::make_shared<vexo::os::RegistryHive>(vexo::os::RegistryHive::open(vexo::os::RegistryRoot::CurrentUser));
    return PermissionSources{
        [] { return vexo::audio::hasPulseCaptureSource() ? PermissionAnswer::Allow : PermissionAnswer::Unknown; },
        [] {
            // Device nodes are listed only with the System filter. Finding none gives unknown, not
            // deny, so the consent store then decides.
            const bool any = !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty();
            return any ? PermissionAnswer::Allow : PermissionAnswer::Unknown;
        },
        [machine]() -> const vexo::os::RegistryHive & { return *machine; },
        [user]() -> const vexo::os::RegistryHive & { return *user; },
        [] { return notificationServiceAnswer(QDBusConnection::sessionBus()); },
    };
}

DesktopPermissionsChannel::DesktopPermissionsChannel(engine::BinaryMessenger &messenger, PermissionSources sources)
    : m_channel(messenger, QString::fromLatin1(kDesktopPermissionsChannel))
{
    m_channel.setMethodCallHandler([sources = std::move(sources)](const engine::MethodCall &call,
                                                                  engine::MethodResultPtr result) {
        if (call.method == QLatin1String("checkStatuses"))
            result->success(buildPermissionStatuses(sources));
        else
            result->notImplemented();
    });
}

} // namespace vexo::host
