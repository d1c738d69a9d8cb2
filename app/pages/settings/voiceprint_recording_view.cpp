/*
 * Drives the recording of a voice sample and its registration as a voiceprint, from the consent
 * question through to success or an error toast. The current state and the busy flag decide what
 * render() builds, so code that changes either one follows it with a new render. A start goes
 * through startRecording(), and a stop or a full take goes through registerTake(), which checks
 * the length, wraps the audio as WAV, then prepares and commits it with the repository. The
 * asynchronous steps are detached coroutines on the view, and after an await they test a QPointer
 * before touching members, because the view may be gone by then. Errors leave the view startable
 * again, and their toast offers a retry.
 */
#include "pages/settings/voiceprint_recording_view.h"

#include "app/app_constant.h"
#include "app/app_context.h"
#include "providers/provider_container.h"
#include "services/media/audio_recorder_service.h"
#include "services/settings/memory_voice_take.h"
#include "services/settings/settings_extras_repository.h"
#include "services/speech/pcm_audio_format.h"
#include "utils/protocol_agreement.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_voiceprint_capture_panel.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <utility>

namespace vexo {

namespace {

constexpr qint64 kBytesPerSecond = MemoryVoiceTake::kBytesPerSecond;

// An error has no capture phase of its own: the panel looks ready again, and the toast carries the
// message.
VexoVoiceprintCapturePhase phaseOf(VoiceprintRecordingView::State state)
{
    switch (state) {
    case VoiceprintRecordingView::State::recording: return VexoVoiceprintCapturePhase::recording;
    case VoiceprintRecordingView::State::processing: return VexoVoiceprintCapturePhase::processing;
    case VoiceprintRecordingView::State::completed: return VexoVoiceprintCapturePhase::completed;
    case VoiceprintRecordingView::State::ready:
    case VoiceprintRecordingView::State::error: break;
    }
    return VexoVoiceprintCapturePhase::ready;
}

// An empty optional compares unequal to both reasons, so an unknown cause ends up with the general
// message.
QString startFailureMessage(const S &s, std::optional<AudioRecorderStartFailure> failure)
{
    if (failure == AudioRecorderStartFailure::permissionDenied)
        return s.onboardingVoiceErrorPermission();
    if (failure == AudioRecorderStartFailure::noInputDevice)
        return s.onboardingVoiceErrorNoDevice();
    return s.onboardingVoiceErrorStartFailed();
}

} // namespace

// Fills in the repository, the recorder and the agreement opener; the other options keep their
// defaults for the caller to set.
VoiceprintRecordingOptions VoiceprintRecordingView::windowOptions(AppContext &context)
{
    VoiceprintRecordingOptions options;
    options.repository = context.providers().read(settingsExtrasRepositoryProvider);
    // Shared ownership lets the options hold the recorder beyond this call.
    options.recorder = AudioRecorderService::of(context).shared_from_this();
    // The callback below keeps this raw pointer, so the context must outlive the options. The link
    // is built at the click, which picks up the language in use at that moment.
    AppContext *window = &context;
    options.openAgreement = [window] {
        const QUrl url = protocolAgreementUrl(window->constants().getFrontendShareHost(),
                                              protocolAgreementSlugName(ProtocolAgreementSlug::record),
                                              window->currentLanguageTag());
        // Only web links leave through the shell.
        openExternalUrlOnDesktop(url.toString(), ExternalUrlKind::Web);
    };
    return options;
}

// The timer is only configured here and starts with a recording. A change of window texts rebuilds
// the content through render(), since labels are fixed when the widgets are made.
VoiceprintRecordingView::VoiceprintRecordingView(VoiceprintRecordingOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("voiceprintRecordingView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] { countHeldSeconds(); });
    followWindowTexts(this, [this] { render(); });
    render();
}

// render() replaces the panel and the action group, so a pointer from here or from actions() is
// good only until the next render.
VexoVoiceprintCapturePanel *VoiceprintRecordingView::capturePanel() const
{
    return m_panel;
}

VexoDesktopActionGroup *VoiceprintRecordingView::actions() const
{
    return m_actions;
}

VoiceprintRecordingView::~VoiceprintRecordingView()
{
    // The toast is shown on the window and not inside this view, so it would otherwise stay up
    // after the view has gone.
    dismissErrorToast();
    m_tick.stop();
    // The take stops the microphone as it goes, without waiting.
    m_take.reset();
}

// Throws away the old widgets and builds new ones from m_state, m_busy and m_consent; nothing kept
// only in a widget survives. It often runs inside a click handler of a button it replaces, which
// is why widgets are hidden and freed with deleteLater() instead of deleted at once.
void VoiceprintRecordingView::render()
{
    const S s = windowTexts(this);
    // The cast holds because the constructor installs a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // The actions sit in a row of their own, which the loop below frees without its widgets.
    if (m_actions) {
        m_actions->hide();
        m_actions->deleteLater();
    }
    while (QLayoutItem *item = layout->takeAt(0)) {
        // widget() is null for the stretch and for the nested button row; for those only the item
        // itself is freed.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QPointer<VoiceprintRecordingView> self(this);
    m_panel = new VexoVoiceprintCapturePanel(
        {.phase = phaseOf(m_state),
         .consent = m_consent,
         .onConsentChanged =
             [self](bool accepted) {
                 // Stored without a render, as the panel already shows the change; the next panel
                 // is built from this value.
                 if (self)
                     self->m_consent = accepted;
             },
         .onOpenAgreement = [self] {
             if (self && self->m_options.openAgreement)
                 self->m_options.openAgreement();
         }},
        this);
    layout->addWidget(m_panel);
    layout->addStretch(1);

    // m_busy covers the waits in which the state has not moved on yet, such as a microphone that
    // is still starting while the state is ready.
    const bool working = m_busy || m_state == State::processing;
    VexoDesktopActionGroup::Options actions;
    switch (m_state) {
    case State::ready:
    case State::error:
        actions.primaryLabel = s.onboardingVoiceStart();
        actions.onPrimary = [self] {
            if (self)
                self->startPressed();
        };
        // An embedded view offers no way to put the recording off, so onClose is not wired to a
        // button.
        if (!m_options.embedded) {
            actions.secondaryLabel = s.onboardingVoiceLater();
            actions.secondaryVariant = VexoButtonVariant::ghost;
            actions.onSecondary = m_options.onClose;
        }
        break;
    case State::recording:
        actions.primaryLabel = s.onboardingVoiceStop();
        actions.onPrimary = [self] {
            if (self)
                self->stopAndRegister();
        };
        actions.secondaryLabel = s.onboardingVoiceRetry();
        actions.onSecondary = [self] {
            if (self)
                self->restart();
        };
        break;
    case State::processing:
        actions.primaryLabel = s.onboardingVoiceCreating();
        actions.secondaryLabel = s.onboardingVoicePleaseWait();
        actions.secondaryVariant = VexoButtonVariant::ghost;
        break;
    case State::completed:
        // An embedded view has no next step to continue to, so recording again becomes its single
        // action.
        if (m_options.embedded) {
            actions.primaryLabel = s.onboardingVoiceRetry();
            actions.primaryVariant = VexoButtonVariant::secondary;
            actions.onPrimary = [self] {
                if (self)
                    self->restart();
            };
            break;
        }
        actions.primaryLabel = s.onboardingVoiceContinue();
        actions.onPrimary = m_options.onCompleted;
        actions.secondaryLabel = s.onboardingVoiceRetry();
        actions.onSecondary = [self] {
            if (self)
                self->restart();
        };
        break;
    }
    // Labels stay while the work runs but the callbacks go, so a second click cannot start or stop
    // the same take twice. For example, ready with m_busy set shows the start label as loading,
    // with no handler behind it.
    if (working) {
        actions.primaryLoading = true;
        actions.onPrimary = {};
        actions.onSecondary = {};
    }
    m_actions = new VexoDesktopActionGroup(std::move(actions), this);
    m_actions->setObjectName(QStringLiteral("voiceprintActions"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_actions);
    layout->addLayout(row);
}

// Back is offered only if canExit() holds at this moment, so call this after the state and busy
// flag have their new values.
void VoiceprintRecordingView::emitHeader()
{
    if (!m_options.onHeaderChanged)
        return;
    SettingsSubpageHeader header;
    header.title = windowTexts(this).onboardingVoiceRecordTitle();
    if (canExit())
        header.back = m_options.onClose;
    m_options.onHeaderChanged(std::move(header));
}

void VoiceprintRecordingView::startPressed()
{
    dismissErrorToast();
    if (m_consent) {
        // A QCoro task runs at once up to its first suspension, and goes on by itself when the
        // task object is dropped.
        QCoro::Task<> starting = startRecording();
        Q_UNUSED(starting);
        return;
    }
    QPointer<VoiceprintRecordingView> self(this);
    showConsentDialog([self](bool agreed) {
        if (!self || !agreed)
            return;
        self->m_consent = true;
        QCoro::Task<> starting = self->startRecording();
        Q_UNUSED(starting);
    });
}

// Asks for consent and passes the answer to onAnswer. Without an overlay root no dialog opens and
// onAnswer is not called.
void VoiceprintRecordingView::showConsentDialog(std::function<void(bool)> onAnswer)
{
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    // A dialog that closes without a result counts as a refusal.
    auto *route = new VexoDialogRoute(window, true, [onAnswer = std::move(onAnswer)](std::optional<QVariant> result) {
        onAnswer(result && result->toBool());
    }); // owned by window
    route->setObjectName(QStringLiteral("voiceprintConsentRoute"));
    const S s = windowTexts(this);
    QPointer<VoiceprintRecordingView> self(this);
    QPointer<VexoDialogRoute> guard(route);
    auto *link = new VexoTextLink(
        s.onboardingVoiceViewConsent(),
        [self, guard] {
            // Reading the agreement closes the dialog with a refusal, so the user has to press
            // start again afterwards.
            if (guard)
                guard->close(QVariant(false));
            if (self && self->m_options.openAgreement)
                self->m_options.openAgreement();
        },
        {.variant = VexoTextVariant::body});
    link->setObjectName(QStringLiteral("voiceprintConsentLink"));
    auto *panel = new VexoDesktopDialogPanel(
        {.title = s.onboardingVoiceDialogTitle(),
         .message = s.onboardingVoiceDialogDescription(),
         .onClose = route->closer(QVariant(false)),
         .closeLabel = s.onboardingVoiceDialogClose(),
         .body = link,
         .primaryAction = VexoDesktopDialogAction{.label = s.onboardingVoiceAgreeAndStart(),
                                                  .onPressed = route->closer(QVariant(true)),
                                                  .buttonKey = QStringLiteral("voiceprintConsentAgree")},
         .secondaryAction = VexoDesktopDialogAction{.label = s.onboardingVoiceDisagree(),
                                                    .onPressed = route->closer(QVariant(false)),
                                                    .variant = VexoButtonVariant::secondary,
                                                    .buttonKey = QStringLiteral("voiceprintConsentDisagree")},
         .width = VexoDesktopDialogWidth::standard},
        route);
    panel->setObjectName(QStringLiteral("voiceprintConsentDialog"));
    route->setPanel(panel); // owned by route
}

// Replaces a toast still on display, so m_dismissToast refers to the latest one. The retry action
// belongs to the caller: some return to ready, one records again straight away.
void VoiceprintRecordingView::showErrorToast(const QString &message, std::function<void()> retry)
{
    dismissErrorToast();
    QPointer<VoiceprintRecordingView> self(this);
    m_dismissToast = showVexoToast(window(), message,
                                   {.duration = std::chrono::milliseconds(2000),
                                    .tone = VexoTone::warning,
                                    .actionLabel = windowTexts(this).onboardingVoiceRetry(),
                                    .onAction = std::move(retry),
                                    .onDismissed = [self] {
                                        // Once the toast has gone, its dismiss function must not
                                        // be called later.
                                        if (self)
                                            self->m_dismissToast = {};
                                    }});
}

void VoiceprintRecordingView::dismissErrorToast()
{
    // The member is emptied before the call, so an onDismissed that fires during it finds nothing
    // left to dismiss a second time.
    if (auto dismiss = std::exchange(m_dismissToast, {}))
        dismiss();
}

// Ends a failed registration. The take is kept here; the toast's retry releases it through
// resetToReady(), and a new start replaces it.
void VoiceprintRecordingView::setError(const QString &message)
{
    m_state = State::error;
    m_busy = false;
    render();
    emitHeader();
    QPointer<VoiceprintRecordingView> self(this);
    showErrorToast(message, [self] {
        if (!self)
            return;
        QCoro::Task<> resetting = self->resetToReady();
        Q_UNUSED(resetting);
    });
}

void VoiceprintRecordingView::startTicking()
{
    m_elapsed = 0;
    m_tick.start();
}

void VoiceprintRecordingView::stopTicking() { m_tick.stop(); }

// Runs on the timer and once more in registerTake(). The division drops the remainder: audio worth
// 2.9 times kBytesPerSecond counts as 2 seconds, and no take counts as 0.
void VoiceprintRecordingView::countHeldSeconds()
{
    // The microphone hands its audio over in blocks, behind the clock: the seconds a take counts
    // are those it holds, so the one that reaches the minimum is never uploaded short of it.
    m_elapsed = m_take ? int(m_take->pcm().size() / kBytesPerSecond) : 0;
}

// Opens the microphone for a new take and moves to recording, or to error if that fails. Consent
// is not checked here; startPressed() and restart() settle it first.
QCoro::Task<> VoiceprintRecordingView::startRecording()
{
    dismissErrorToast();
    // Set before the first await, so the rendered buttons are inert while the microphone starts.
    m_busy = true;
    m_elapsed = 0;
    render();
    QPointer<VoiceprintRecordingView> self(this);
    // The cap is given in bytes, the maximum seconds times the bytes of one second. The assignment
    // also drops an earlier take that an error left behind.
    m_take = std::make_unique<MemoryVoiceTake>(m_options.recorder, kMaxSeconds * kBytesPerSecond);
    MemoryVoiceTake *take = m_take.get();
    // At the cap the take ends as if the user had stopped it.
    QCoro::Task<bool> starting = take->start([self] {
        // The cap can be reached while a stop is already under way; the busy test then keeps the
        // take from being registered twice.
        if (self && self->m_state == State::recording && !self->m_busy)
            self->stopAndRegister();
    });
    const bool started = co_await std::move(starting);
    if (!self)
        co_return;
    m_busy = false;
    if (started) {
        m_state = State::recording;
        startTicking();
        render();
        co_return;
    }
    // A take that did not start holds nothing to register, so it is released before the error is
    // shown.
    m_take.reset();
    m_state = State::error;
    render();
    const QString message = startFailureMessage(windowTexts(this), m_options.recorder->lastStartFailure());
    showErrorToast(message, [self] {
        if (!self)
            return;
        QCoro::Task<> resetting = self->resetToReady();
        Q_UNUSED(resetting);
    });
}

// Stops the timer and then the microphone, and leaves the take in m_take so that its audio can
// still be read. Without a take only the timer stops. Callers must check that the view still
// exists after awaiting this.
QCoro::Task<> VoiceprintRecordingView::stopActiveRecording()
{
    stopTicking();
    if (!m_take)
        co_return;
    MemoryVoiceTake *take = m_take.get();
    QCoro::Task<> stopping = take->stop();
    co_await std::move(stopping);
}

// Shared by the stop button and the cap callback; whichever comes second finds the busy flag set
// or the state changed and does nothing.
void VoiceprintRecordingView::stopAndRegister()
{
    if (m_state != State::recording || m_busy)
        return;
    QCoro::Task<> registering = registerTake();
    Q_UNUSED(registering);
}

QCoro::Task<> VoiceprintRecordingView::registerTake()
{
    QPointer<VoiceprintRecordingView> self(this);
    // The last tick may be almost a second old, so the length is counted afresh before it is
    // judged.
    countHeldSeconds();
    // A take of exactly kMinSeconds passes; one that holds a whole second less is discarded
    // without reaching the repository.
    if (m_elapsed < kMinSeconds) {
        QCoro::Task<> stopping = stopActiveRecording();
        co_await std::move(stopping);
        if (!self)
            co_return;
        m_take.reset();
        m_elapsed = 0;
        m_state = State::ready;
        render();
        // Retry begins a new recording at once here, whereas the retry in setError() only goes
        // back to ready.
        showErrorToast(windowTexts(this).onboardingVoiceErrorTooShort(kMinSeconds), [self] {
            if (self)
                self->restart();
        });
        co_return;
    }
    dismissErrorToast();
    m_busy = true;
    render();
    emitHeader();
    QCoro::Task<> stopping = stopActiveRecording();
    co_await std::move(stopping);
    if (!self)
        co_return;
    // The buttons stay inert although the flag is cleared, because render() treats processing as
    // working too.
    m_busy = false;
    m_state = State::processing;
    render();
    emitHeader();
    // The samples are read only after the stop has finished. The header rate must match the rate
    // at which the take was recorded, or the audio would play at the wrong speed.
    const QByteArray wav = pcm16LeToWav(m_take ? m_take->pcm() : QByteArray(), 16'000);
    // A local owner keeps the repository alive across the awaits below, even if the view and its
    // options are destroyed meanwhile.
    std::shared_ptr<SettingsExtrasRepository> repository = m_options.repository;
    if (!repository) {
        setError(windowTexts(this).onboardingVoiceErrorProcessing());
        co_return;
    }
    QCoro::Task<VoicePrepareResult> preparing = repository->prepareVoiceprint(m_options.userId, wav);
    const VoicePrepareResult prepared = co_await std::move(preparing);
    if (!self)
        co_return;
    // Noise and failure get separate messages; any other result goes on to the commit, which is
    // what makes the registration count as completed.
    if (prepared == VoicePrepareResult::noisy) {
        setError(windowTexts(this).onboardingVoiceErrorNoisy());
        co_return;
    }
    if (prepared == VoicePrepareResult::failed) {
        setError(windowTexts(this).onboardingVoiceErrorNoSpeech());
        co_return;
    }
    QCoro::Task<bool> committing = repository->commitVoiceprint(m_options.nickname, m_options.userId);
    const bool committed = co_await std::move(committing);
    if (!self)
        co_return;
    if (!committed) {
        setError(windowTexts(this).onboardingVoiceErrorProcessing());
        co_return;
    }
    m_state = State::completed;
    render();
    emitHeader();
    // Called last, when state, buttons and header already show completion, and no member is used
    // after it.
    if (m_options.onRegistered)
        m_options.onRegistered();
}

// Stops and discards the current take and returns to ready from any state. The consent given so
// far is kept.
QCoro::Task<> VoiceprintRecordingView::resetToReady()
{
    dismissErrorToast();
    QPointer<VoiceprintRecordingView> self(this);
    QCoro::Task<> stopping = stopActiveRecording();
    co_await std::move(stopping);
    if (!self)
        co_return;
    // Released only after the stop has been awaited, since stop() runs on this object.
    m_take.reset();
    m_elapsed = 0;
    m_state = State::ready;
    m_busy = false;
    render();
    emitHeader();
}

// Resets first and then records, strictly one after the other, so the old take has let go before a
// new one starts.
void VoiceprintRecordingView::restart()
{
    QPointer<VoiceprintRecordingView> self(this);
    // The pointer is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures live in the lambda object, a temporary that is gone once the call
    // first suspends and returns.
    [](QPointer<VoiceprintRecordingView> self) -> QCoro::Task<> {
        QCoro::Task<> resetting = self->resetToReady();
        co_await std::move(resetting);
        if (!self)
            co_return;
        // A restart never asks for consent again.
        self->m_consent = true;
        QCoro::Task<> starting = self->startRecording();
        co_await std::move(starting);
    }(self);
}

} // namespace vexo
