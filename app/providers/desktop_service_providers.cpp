/*
 * Builds the window's permission, location and user location services. The user location service
 * knows the other two only through two coroutine callbacks: one asks for the permission, the other
 * initialises the location service and reads the last known position. The permission answer
 * arrives by callback and is turned into something awaitable with a one-shot signal.
 */
#include "providers/desktop_service_providers.h"

#include "app/app_context.h"
#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "providers/provider_container.h"
#include "services/core/desktop_permissions.h"
#include "services/core/user_location.h"
#include "services/location/location_service.h"

#include <QPointer>


namespace vexo {

namespace {

// The location permission as the user location asks it: granted or limited.
QCoro::Task<bool> locationGranted(std::shared_ptr<DesktopPermissions> permissions)
{
    OneShotSignal answered;
    // The signal lives in this coroutine's frame, and the answer may come after the frame is gone;
    // the guard then turns fire() into nothing.
    QPointer<OneShotSignal> guard(&answered);
    // Shared with the callback for the same reason: a late answer still writes to valid memory.
    // The starting value counts as not granted.
    auto status = std::make_shared<DesktopPermissionTccStatus>(DesktopPermissionTccStatus::unavailable);
    permissions->request(DesktopPermissionKind::location, [guard, status](DesktopPermissionTccStatus value) {
        *status = value;
        if (guard)
            guard->fire();
    });
    // The request may answer before it returns. Waiting then would be for a signal that has
    // already passed, and the coroutine would never resume.
    if (!answered.done())
        co_await nextSignal(&answered, &OneShotSignal::fired);
    co_return *status == DesktopPermissionTccStatus::granted || *status == DesktopPermissionTccStatus::limited;
}

} // namespace

const Provider<DesktopPermissions> desktopPermissionsProvider{
    QStringLiteral("desktopPermissionsProvider"), [](ProviderContainer &container) -> std::shared_ptr<DesktopPermissions> {
        AppContext *context = container.context();
        DesktopPermissions::Options options;
        // Without a context the service is still made, with no messenger.
        options.messenger = context ? context->messenger() : nullptr;
        options.consentStore = WindowsConsentStore(WindowsConsentStore::hiveReader());
        return std::make_shared<DesktopPermissions>(std::move(options));
    }};

const Provider<LocationService> locationServiceProvider{
    QStringLiteral("locationServiceProvider"), [](ProviderContainer &) {
        // The permission check is left default-constructed; the user location below asks for the
        // permission through its own callback.
        return std::make_shared<LocationService>(LocationService::SourceFactory(&LocationService::createDefaultSource),
                                                 LocationService::PermissionCheck());
    }};

const Provider<UserLocationService> userLocationServiceProvider{
    QStringLiteral("userLocationServiceProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<UserLocationService> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        const GatewaySettings &settings = context->constants().settings();
        auto permissions = container.read(desktopPermissionsProvider);
        auto location = container.read(locationServiceProvider);
        UserLocationService::Sources sources;
        // The shared_ptr is copied into locationGranted's frame, which keeps the permission
        // service alive while the answer is pending.
        sources.permitted = [permissions]() -> QCoro::Task<bool> {
            const bool granted = co_await locationGranted(permissions);
            co_return granted;
        };
        // The body reads location from the closure again after its first wait, so the stored
        // function must outlive the running task.
        sources.position = [location]() -> QCoro::Task<std::optional<CoordResult>> {
            // Initialisation has to finish before the position is asked for.
            co_await location->init();
            const std::optional<CoordResult> position = co_await location->getLastKnownPosition();
            co_return position;
        };
        return std::make_shared<UserLocationService>(context->http(), context->sharedPrefs(),
                                                     GeocodeSettings{settings.geocodeBaseUrl, settings.geocodeKey},
                                                     std::move(sources));
    }};

} // namespace vexo
