/*
 * Gathers what the recordings page needs from the providers and the window's services, builds the
 * page with it, and then ties the page's state to the outside. Sources and options are filled
 * first because both are moved into the page. A meeting asked for by a push goes in with the
 * sources or, later, through the pending holder, which is cleared once the state reports the id
 * consumed. The saved-recording listener is no Qt connection, so the destructor takes it back by
 * hand.
 */
#include "pages/meetings/meeting_section.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "generated/l10n.h"
#include "pages/meetings/meeting_audio_upload_rows.h"
#include "pages/settings/billing_addon_checkout.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/timezone_service.h"
#include "services/core/window_core_services.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/meeting/meeting_points_precheck_service.h"
#include "services/meeting/meeting_service.h"
#include "services/meeting/meeting_window_services.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/upload/meeting_audio_upload_provider.h"
#include "services/upload/window_upload_services.h"
#include "utils/protocol_agreement.h"
#include "widgets/desktop_url_launcher.h"
#include "widgets/meeting_audio_file_picker.h"
#include "widgets/record/meeting_entry_points_ui.h"
#include "widgets/record/meeting_recording_compliance_dialog.h"

#include <QUrl>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The processing list of the session, kept while pages come and go.
const Provider<RecordingProcessingSlot> recordingProcessingSlotProvider{
    QStringLiteral("recordingProcessingSlotProvider"),
    [](ProviderContainer &) { return std::make_shared<RecordingProcessingSlot>(); }, ProviderScope::session};

} // namespace

// The returned check and the link handler inside it hold the context by reference, so the context
// must outlive every page that keeps the check.
RecordingPage::PageCheck meetingRecordingConsent(AppContext &context)
{
    return [&context](QWidget *page) {
        return MeetingRecordingComplianceDialog::show(page, [&context] {
            // The address is put together when the link is used, so it follows the language in
            // force then.
            const QUrl url = protocolAgreementUrl(context.constants().getFrontendShareHost(),
                                                  protocolAgreementSlugName(ProtocolAgreementSlug::privacy),
                                                  context.currentLanguageTag());
            openExternalUrlOnDesktop(url.toString());
        });
    };
}

MeetingSection::MeetingSection(AppContext &context, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_clock(std::make_unique<SystemClock>())
{
    setObjectName(QStringLiteral("meeting-section"));
    ProviderContainer &providers = context.providers();
    RecordingPageSources sources;
    // Without a meeting service these three callbacks stay empty. Each one that is set shares
    // ownership of the service, which therefore lives as long as they do.
    if (const std::shared_ptr<MeetingService> service = providers.read(meetingServiceProvider)) {
        sources.fetchMeetings = [service](int pageId, int summaryStatus, QString device) {
            // The page says "no device" with an empty string, while the service takes an absent
            // value for it.
            return service->fetchMeetings(pageId, summaryStatus,
                                          device.isEmpty() ? std::nullopt : std::optional<QString>(device));
        };
        sources.deleteMeeting = [service](QString id) { return service->deleteMeeting(std::move(id)); };
        sources.retryPipeline = [service](QString id) { return service->retryMeetingPipeline(std::move(id)); };
    }
    sources.firstPage = providers.read(meetingListFirstPageProvider);
    sources.bus = providers.read(silentPushBusProvider).get();
    sources.clock = m_clock.get();
    // Asked anew at each call, so a change of user is seen; signed out gives an empty string.
    sources.userId = [&providers] { return signedInUserId(providers).value_or(QString()); };
    sources.processingSlot = providers.read(recordingProcessingSlotProvider);
    // The meeting a push asked for: the shell's hook, else the window's pending push meeting.
    const auto pending = providers.read(pendingPushMeetingIdProvider);
    sources.initialMeetingId = !hooks.initialMeetingId.isEmpty() ? hooks.initialMeetingId : pending->state().value_or(QString());
    sources.sessionExpiredText = S::of(context.messages()).meetingSessionExpired();

    WindowCoreServices &core = WindowCoreServices::ensure(context);
    RecordingPage::Options options;
    const QString zoneId = core.timezone().current();
    const QTimeZone zone(zoneId.toUtf8());
    // An unknown zone id gives an invalid QTimeZone, which cannot convert dates, so the system's
    // zone is used then.
    options.zone = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    // Only the two factories are moved out of hooks; its callbacks are still read further down.
    options.detailFactory = std::move(hooks.detailFactory);
    options.recordLauncher = std::move(hooks.recordLauncher);
    options.uploads = hooks.uploads;
    options.recordingConsent = meetingRecordingConsent(context);
    // The credits notice's plans open the paywall and its recording pack the pack checkout;
    // either way the user starts again.
    MeetingPointsPrecheckService &points = MeetingWindowServices::ensure(context).pointsPrecheck();
    // The gate holds the points service by reference, so the window's services must outlive this
    // entry.
    auto entry = std::make_shared<MeetingEntryPointsUi>(
        MeetingEntryPointsGate([&points](QString userId) { return points.precheck(std::move(userId)); }),
        MeetingEntryPointsUi::FollowUps{
            .openRecordingPack = [&providers](QWidget *page) { openRecordingPackDialog(page, providers); },
            .openPlans = [&providers](QWidget *page) { openFirstPayCashierOrUpgradeDialog(page, providers); }});
    // The captured pointer keeps the entry alive for as long as the page holds the check, and the
    // user id is read at each call.
    options.recordingPoints = [entry, &providers](QWidget *page) {
        return entry->ensureProceedForMeetingRecording(page, signedInUserId(providers));
    };
    // Uploads given by the shell win. With neither those nor an import controller, the page is
    // built without an upload source.
    if (!options.uploads) {
        // The main window's audio imports, while a user is signed in.
        if (auto imports = providers.read(meetingAudioUploadControllerProvider)) {
            options.uploads = new MeetingAudioUploadRows(
                std::move(imports), WindowUploadServices::ensure(context).uploadLock(),
                [prefs = context.sharedPrefs()](QWidget *page) { return meetingAudioFilePicker(page, prefs); },
                this); // owned by this
        }
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page takes both by move, so nothing below may read them; the rest of the wiring goes
    // through the page's state.
    m_page = new RecordingPage(std::move(sources), std::move(options), this);
    layout->addWidget(m_page);
    RecordingPageState &state = m_page->state();
    connect(m_page, &RecordingPage::openMeetingDetail, this, &MeetingSection::openMeetingDetail);
    // An unset hook gets no connection, so the lambda can call it without a check.
    if (hooks.onMeetingDetailOpened)
        connect(&state, &RecordingPageState::meetingDetailOpened, this, [f = hooks.onMeetingDetailOpened] { f(); });
    if (hooks.onTranscribedMeetingsChanged)
        connect(&state, &RecordingPageState::transcribedMeetingsChanged, this, [f = hooks.onTranscribedMeetingsChanged](bool empty) { f(empty); });
    // A push landing while the section is on show names its meeting here; the list opens it once loaded.
    connect(pending.get(), &StateHolderBase::changed, this, [&state, pending] {
        // The holder also changes to empty, as when the id is consumed below; only a real id is
        // handed on.
        if (pending->state())
            state.setInitialMeetingId(*pending->state());
    });
    connect(&state, &RecordingPageState::initialMeetingIdConsumed, this, [pending, f = hooks.onInitialMeetingIdConsumed] {
        // Clearing the holder keeps a section built later from opening the same meeting again,
        // since the constructor reads it.
        pending->setState(std::nullopt);
        if (f)
            f();
    });
    // A meeting saved in the record window reaches the list while the window is still open.
    m_recordExit = &MeetingRecordExitBridge::ensure(context);
    // The bridge keeps a plain function that Qt does not disconnect, so the page is held weakly
    // and the returned id is kept for the destructor.
    m_savedListener = m_recordExit->addSavedListener([page = QPointer<RecordingPage>(m_page)] {
        if (page)
            (void)page->state().onRecordingSaved();
    });
    ConnectivityMonitor &monitor = core.connectivity();
    // The signal brings no old status, so the last one seen is kept here and shared with the
    // lambda.
    auto previous = std::make_shared<NetworkConnectivityStatus>(monitor.status());
    connect(&monitor, &ConnectivityMonitor::changed, this, [&monitor, &state, previous] {
        const NetworkConnectivityStatus next = monitor.status();
        // A signal that leaves the status as it was ends here, so the page hears only of real
        // transitions.
        if (next == *previous)
            return;
        state.onConnectivityStatusChanged(*previous, next);
        *previous = next;
    });
}

// The computer's clock keeps no state its timers need, so it may go before the page.
MeetingSection::~MeetingSection()
{
    // The bridge may be gone first; the weak pointer is then null and there is nothing to take
    // back.
    if (m_recordExit)
        m_recordExit->removeListener(m_savedListener);
}

} // namespace vexo
