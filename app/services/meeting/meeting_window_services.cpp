/*
 * Gives one window a single set of meeting services and builds its screens' controllers from them.
 * The set is created by the first ensure call and found again among the context's children by
 * later ones. The points pre-check and the translation preferences exist from construction, while
 * the translation and word-explanation services are made on first request and then shared.
 * Controllers are new on each call and belong to the caller. For a recording about to start, the
 * entry checks are handed their steps as callables and shared services, so the work happens when
 * the checks run.
 */
#include "services/meeting/meeting_window_services.h"

#include "app/app_context.h"
#include "common/app_folders.h"
#include "generated/l10n.h"
#include "providers/app_providers.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "services/meeting/meeting_detail_translation_controller.h"
#include "services/meeting/meeting_gate_auth_session.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/meeting_live_translation_controller.h"
#include "services/meeting/meeting_recording_entry_checks.h"
#include "services/meeting/meeting_service.h"
#include "services/meeting/meeting_translate_http_service.h"
#include "services/meeting/meeting_word_interpret_http_service.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "services/meeting/word_interpret_controller.h"

namespace vexo {

namespace {

// Without the window's sign-in pieces (a bare context) the check is only a user in memory.
QCoro::Task<bool> hasSession(MeetingSessionUser user)
{
    // The callable is asked when the check runs, not when the checks are put together.
    co_return user().has_value();
}

QCoro::Task<bool> ensureReadyOf(std::shared_ptr<MeetingGateAuthSession> gate)
{
    // The gate arrives by value, so the coroutine's frame holds it until the awaited check
    // finishes, even if the step that started it is destroyed meanwhile.
    auto ready = gate->ensureReady();
    co_return co_await std::move(ready);
}

} // namespace

MeetingWindowServices &MeetingWindowServices::ensure(AppContext &context)
{
    // Only direct children count, so an instance that belongs to an object nested deeper is not
    // taken for this context's own.
    if (auto *existing = context.findChild<MeetingWindowServices *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Owned by the context through its children.
    return *new MeetingWindowServices(context);
}

MeetingWindowServices::MeetingWindowServices(AppContext &context)
    : QObject(&context)
    , m_context(context)
    , m_precheck(std::make_shared<MeetingPointsPrecheckService>(context.http()))
    , m_translationPrefs(std::make_shared<MeetingTranslationLanguagePrefs>(context.sharedPrefs()))
{
}

MeetingWindowServices::~MeetingWindowServices() = default;

std::shared_ptr<MeetingService> MeetingWindowServices::meetingService()
{
    return m_context.providers().read(meetingServiceProvider);
}

std::shared_ptr<MeetingTranslateHttpService> MeetingWindowServices::translateService()
{
    if (!m_translate) {
        // Without a sign-in service nothing is stored, so a later call tries again and can succeed
        // once there is one.
        const std::shared_ptr<AuthService> auth = m_context.providers().read(authServiceProvider);
        if (!auth)
            return nullptr;
        m_translate = std::make_shared<MeetingTranslateHttpService>(m_context.http(), meetingSessionUserOf(*auth),
                                                                    m_context.messages());
    }
    return m_translate;
}

std::shared_ptr<MeetingWordInterpretHttpService> MeetingWindowServices::wordInterpretService()
{
    if (!m_wordInterpret)
        m_wordInterpret = std::make_shared<MeetingWordInterpretHttpService>(m_context.http(), m_context.messages());
    return m_wordInterpret;
}

std::unique_ptr<MeetingDetailTranslationController> MeetingWindowServices::createDetailTranslationController()
{
    const std::shared_ptr<MeetingTranslateHttpService> service = translateService();
    return service ? std::make_unique<MeetingDetailTranslationController>(service) : nullptr;
}

std::unique_ptr<WordInterpretController> MeetingWindowServices::createWordInterpretController()
{
    return std::make_unique<WordInterpretController>(wordInterpretService());
}

std::unique_ptr<MeetingLiveTranslationController> MeetingWindowServices::createLiveTranslationController()
{
    return std::make_unique<MeetingLiveTranslationController>(m_translationPrefs, m_context.messages());
}

std::unique_ptr<RealtimeInterpretController> MeetingWindowServices::createInterpretController()
{
    return std::make_unique<RealtimeInterpretController>(m_context.sharedPrefs());
}

std::unique_ptr<MeetingAudioPlayerController> MeetingWindowServices::createAudioPlayerController()
{
    // Playback stays unavailable until a factory is set. The factory runs again for each
    // controller, so no two of them share a backend.
    if (!m_audioBackends)
        return nullptr;
    return std::make_unique<MeetingAudioPlayerController>(m_audioBackends());
}

std::unique_ptr<MeetingRecordingEntryChecks> MeetingWindowServices::createEntryChecks()
{
    const std::shared_ptr<AuthService> auth = m_context.providers().read(authServiceProvider);
    MeetingRecordingEntryChecks::Steps steps;
    // Without a sign-in service this callable gives no user, so the session step built on it
    // answers false and no null service is touched.
    const MeetingSessionUser user = auth ? meetingSessionUserOf(*auth) : MeetingSessionUser([] { return std::optional<QString>(); });
    // The full gate needs both the session runtime and the sign-in service. With either missing,
    // the session step only asks whether a user is known.
    if (AuthSessionRuntime *runtime = AuthSessionRuntime::of(m_context); runtime && auth) {
        auto gate = std::make_shared<MeetingGateAuthSession>(*auth, m_context.http(), runtime->guard(), m_context.prefs());
        // The step captures auth besides the gate, so the service the gate was built on lives at
        // least as long as the step.
        steps.ensureSession = [gate, auth] { return ensureReadyOf(gate); };
    } else {
        steps.ensureSession = [user] { return hasSession(user); };
    }
    steps.userId = user;
    steps.precheck = m_precheck;
    steps.microphoneAllowed = meetingMicrophoneCheckOf(m_context.providers().read(desktopPermissionsProvider));
    // The source is copied at this point: one set later through setFreeDiskBytes reaches only
    // checks created afterwards.
    steps.freeDiskBytes = freeDiskBytes();
    return std::make_unique<MeetingRecordingEntryChecks>(std::move(steps));
}

MeetingWindowServices::FreeDiskBytes MeetingWindowServices::freeDiskBytes() const
{
    if (m_freeDiskBytes)
        return m_freeDiskBytes;
    // The support folder is looked up when the probe is called, not when the source is handed out.
    return [] { return probeFreeDiskBytes(AppFolders::support()); };
}

} // namespace vexo
