/*
 * Builds the audio-import controller for the signed-in session and ties the services it refers to
 * to its lifetime. The bundle owns those services and the controller, and callers receive a shared
 * pointer to the controller that keeps the whole bundle alive. A finished registration flows back
 * as invalidated providers and a capacity refresh, and stored imports are resumed from the event
 * loop once building is over.
 */
#include "services/upload/meeting_audio_upload_provider.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "providers/account_providers.h"
#include "providers/app_providers.h"
#include "providers/cloud_storage_providers.h"
#include "providers/provider_container.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/meeting_service.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "services/private_cloud/private_cloud_capacity_notifier.h"
#include "services/upload/meeting_audio_upload_controller.h"
#include "services/upload/window_upload_services.h"

#include <QPointer>
#include <QTimer>

namespace vexo {

namespace {

// What the controller refers to lives beside it, in one allocation.
struct MeetingAudioUploadBundle
{
    std::shared_ptr<MeetingService> meetings;
    std::unique_ptr<CloudStorageRepository> cloud;
    SystemClock clock;
    // Must stay the last member: members are destroyed in reverse order, so the controller goes
    // before the services and the clock it holds references to.
    std::unique_ptr<MeetingAudioUploadController> controller;

    // The body runs before any member is destroyed, so the shutdown can still use all of them.
    ~MeetingAudioUploadBundle()
    {
        if (controller)
            controller->shutdownOnSignOut();
    }
};

} // namespace

const Provider<MeetingAudioUploadController> meetingAudioUploadControllerProvider{
    QStringLiteral("meetingAudioUploadControllerProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<MeetingAudioUploadController> {
        AppContext *context = container.context();
        // Signed out, there is no controller at all; readers of the provider have to cope with
        // null.
        if (!context || !signedInUserId(container))
            return nullptr;
        auto bundle = std::make_shared<MeetingAudioUploadBundle>();
        bundle->meetings = container.read(meetingServiceProvider);
        if (!bundle->meetings)
            return nullptr;
        bundle->cloud = std::make_unique<CloudStorageRepository>(context->http());
        WindowUploadServices &uploads = WindowUploadServices::ensure(*context);
        // The lambdas below may be called after the container is gone, so they hold this guard
        // instead of a reference.
        QPointer<ProviderContainer> guard(&container);
        // The picker is left empty, so pickAndStartUpload answers "cancelled" until a screen calls
        // setPicker.
        bundle->controller = std::make_unique<MeetingAudioUploadController>(MeetingAudioUploadController::Dependencies{
            [guard]() -> std::optional<QString> { return guard ? signedInUserId(*guard) : std::nullopt; },
            uploads.uploads(), *bundle->meetings, *bundle->cloud, uploads.uploadLock(), context->prefs(),
            context->messages(), bundle->clock, {}});
        bundle->controller->onMeetingRegistered = [guard] {
            if (!guard)
                return;
            guard->invalidate(meetingListFirstPageProvider);
            guard->invalidate(cloudStorageOverviewProvider);
            guard->invalidate(cloudStorageFilesProvider);
            if (auto capacity = guard->read(privateCloudCapacityProvider))
                (void)capacity->refreshSilently();
        };
        QPointer<MeetingAudioUploadController> controller(bundle->controller.get());
        // A zero delay waits for the next pass of the event loop, so the changed() signals of the
        // restore do not fire while the provider is still being built. The controller serves as
        // context object, and the timer is dropped if it dies first.
        QTimer::singleShot(0, controller, [controller] {
            if (controller)
                controller->restoreAndResumePending();
        });
        // Aliasing pointer: it points at the controller but counts references on the bundle, so
        // the last release runs the bundle's destructor and with it the shutdown.
        return std::shared_ptr<MeetingAudioUploadController>(bundle, bundle->controller.get());
    },
    ProviderScope::session};

} // namespace vexo
