#pragma once

#include "platform/engine/method_channel.h"

#include <functional>

class QDBusConnection;

namespace vexo::os {
class RegistryHive;
}

namespace vexo::host {

inline constexpr const char *kDesktopPermissionsChannel = "vexo.desktop/permissions";

enum class PermissionAnswer { Allow, Deny, Unknown };

// Where the six answers come from. Device checks stand in for the device access information;
// the hives hold the consent store.
struct PermissionSources
{
    std::function<PermissionAnswer()> microphoneDevice;
    std::function<PermissionAnswer()> cameraDevice;
    std::function<const vexo::os::RegistryHive &()> localMachine;
    std::function<const vexo::os::RegistryHive &()> currentUser;
    // Whether the desktop shows notifications; unknown when empty.
    std::function<PermissionAnswer()> notificationService;
};

// The desktop's notification service on a bus: allowed when "org.freedesktop.Notifications" is
// there or can be started, denied when the bus has none, unknown without a bus.
[[nodiscard]] PermissionAnswer notificationServiceAnswer(const QDBusConnection &bus);

// Deny wins over allow; two unknowns give null.
[[nodiscard]] engine::StandardValue combinePermissionAnswers(PermissionAnswer device, PermissionAnswer consent);
// One consent-store location: its "Value" text, "Deny" / "Allow" without regard to case.
[[nodiscard]] PermissionAnswer readConsentStoreValue(const vexo::os::RegistryHive &hive, const QString &keyPath);
[[nodiscard]] PermissionAnswer queryConsentStoreStatus(const PermissionSources &sources, const QString &capability);
// The map of the six keys, each true, false or null.
[[nodiscard]] engine::StandardValue buildPermissionStatuses(const PermissionSources &sources);
// The live sources: a PulseAudio capture source, /dev/video*, the user's and machine hives and the
// session bus's notification service.
[[nodiscard]] PermissionSources systemPermissionSources();

// "vexo.desktop/permissions": answers "checkStatuses"; stateless.
class DesktopPermissionsChannel
{
public:
    DesktopPermissionsChannel(engine::BinaryMessenger &messenger, PermissionSources sources);

private:
    engine::MethodChannel m_channel;
};

} // namespace vexo::host
