/*
 * Runs one spoken answer from the microphone to the extracted fields. open() shows the sheet,
 * whose callbacks lead to start(), stop(), submit() and close(); setState() pushes each new state
 * back to it through sync(). stop() hands the recorded PCM to submit(), which starts the upload
 * and extraction, then closes the sheet and calls the caller back. The coroutines that touch this
 * object check after waiting that it and its sheet still exist. m_generation marks which
 * submission a pending answer belongs to.
 */
#include "pages/onboarding/onboarding_spoken_answer.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/media/audio_recorder_service.h"
#include "services/settings/memory_import_session.h"
#include "services/settings/memory_voice_take.h"
#include "services/upload/upload_names.h"
#include "services/upload/upload_service.h"
#include "services/upload/window_upload_services.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/window_texts.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>

namespace vexo {

OnboardingSpokenAnswer::OnboardingSpokenAnswer(AppContext &context, QWidget *host)
    : QObject(host)
    , m_context(context)
    , m_host(host)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        ++m_elapsedSeconds;
        if (m_sheet)
            m_sheet->setElapsedLabel(formatVoiceRecordingElapsed(qint64(m_elapsedSeconds) * 1000));
    });
}

OnboardingSpokenAnswer::~OnboardingSpokenAnswer()
{
    close();
}

void OnboardingSpokenAnswer::open(const QString &prompt, OnExtracted onExtracted)
{
    // One sheet at a time: a second open() while one is showing is ignored, and its callback is
    // not stored.
    if (m_sheet || !m_host)
        return;
    m_onExtracted = std::move(onExtracted);
    QWidget *window = VexoOverlayRoot::of(m_host);
    if (!window)
        return;
    m_prompt = prompt;
    m_elapsedSeconds = 0;
    m_state = VexoVoiceRecordingState::ready;
    m_error.reset();
    // The take is made on the first open() and kept for later ones; close() stops it but does not
    // drop it.
    if (!m_take) {
        AudioRecorderService &recorder = AudioRecorderService::of(m_context);
        m_take = std::make_unique<MemoryVoiceTake>(recorder.shared_from_this());
    }
    m_sheet = new VexoVoiceRecordingSheet({}, window);
    m_sheet->setObjectName(QStringLiteral("onboardingProfileVoiceSheet"));
    // sync() reads the default prompt from the window's texts on each run, so running it again
    // refreshes the wording.
    followWindowTexts(m_sheet, [this] { sync(); });
    sync();
    m_sheet->show();
    m_sheet->raise();
}

// Leaving out the error clears the previous one, so a failed take's reason does not linger in the
// next state.
void OnboardingSpokenAnswer::setState(VexoVoiceRecordingState state, std::optional<VexoVoiceRecordingErrorReason> error)
{
    m_state = state;
    m_error = error;
    sync();
}

void OnboardingSpokenAnswer::sync()
{
    if (!m_sheet)
        return;
    // The sheet's callbacks hold a guarded pointer, because the sheet belongs to the window and is
    // deleted later than close() returns.
    QPointer<OnboardingSpokenAnswer> self(this);
    const auto call = [self](void (OnboardingSpokenAnswer::*step)()) {
        return [self, step] {
            if (self)
                (self.data()->*step)();
        };
    };
    VexoVoiceRecordingSheet::Options options;
    options.state = m_state;
    options.errorReason = m_error;
    options.onDismiss = call(&OnboardingSpokenAnswer::close);
    options.onStart = call(&OnboardingSpokenAnswer::start);
    options.onStop = call(&OnboardingSpokenAnswer::stop);
    options.onRerecord = call(&OnboardingSpokenAnswer::start);
    // Sends the take already recorded once more, without a new recording.
    options.onReorganize = [self] {
        if (self && self->m_take)
            self->submit(self->m_take->pcm());
    };
    options.readyDescription = m_prompt.isEmpty() ? windowTexts(m_sheet).onboardingProfileRecordingPrompt() : m_prompt;
    options.elapsedLabel = formatVoiceRecordingElapsed(qint64(m_elapsedSeconds) * 1000);
    m_sheet->setOptions(std::move(options));
}

// Serves both the first recording and a repeat, so it resets the clock; a call during a running
// capture does nothing.
void OnboardingSpokenAnswer::start()
{
    if (!m_take || !m_sheet || m_take->isCapturing())
        return;
    m_tick.stop();
    m_elapsedSeconds = 0;
    ++m_generation;
    QPointer<OnboardingSpokenAnswer> self(this);
    // No upper limit of its own: a long introduction goes as it stands once the take is full.
    QCoro::Task<bool> starting = m_take->start([self] {
        if (self && self->m_state == VexoVoiceRecordingState::recording)
            self->stop();
    });
    // The state goes in as parameters, which the coroutine keeps in its frame. Captures would die
    // with this temporary lambda while the coroutine is still suspended.
    [](QPointer<OnboardingSpokenAnswer> self, QCoro::Task<bool> starting) -> QCoro::Task<> {
        const bool started = co_await std::move(starting);
        if (!self || !self->m_sheet)
            co_return;
        if (!started) {
            self->setState(VexoVoiceRecordingState::captureError, VexoVoiceRecordingErrorReason::interrupted);
            co_return;
        }
        self->setState(VexoVoiceRecordingState::recording);
        // The clock starts once capture has begun, so the time spent starting it is not counted.
        self->m_tick.start();
    }(self, std::move(starting));
}

void OnboardingSpokenAnswer::stop()
{
    m_tick.stop();
    if (!m_take)
        return;
    QCoro::Task<> stopping = m_take->stop();
    [](QPointer<OnboardingSpokenAnswer> self, QCoro::Task<> stopping) -> QCoro::Task<> {
        co_await std::move(stopping);
        if (!self || !self->m_sheet)
            co_return;
        // The PCM is read after the stop has finished, when the take is complete.
        self->submit(self->m_take->pcm());
    }(QPointer<OnboardingSpokenAnswer>(this), std::move(stopping));
}

// A take of exactly kMinimumSeconds times kBytesPerSecond bytes goes through; one byte less ends
// in the no-speech error.
void OnboardingSpokenAnswer::submit(QByteArray pcm)
{
    if (!m_sheet)
        return;
    // The audio's own length counts, not the clock's.
    if (pcm.size() < kMinimumSeconds * MemoryVoiceTake::kBytesPerSecond) {
        setState(VexoVoiceRecordingState::captureError, VexoVoiceRecordingErrorReason::noSpeech);
        return;
    }
    setState(VexoVoiceRecordingState::processing);
    const int generation = ++m_generation;
    // Made on first use and then kept. Without an auth service it stays null, and uploadAndExtract
    // answers with nothing.
    if (!m_uploads) {
        if (const std::shared_ptr<AuthService> auth = m_context.providers().read(authServiceProvider))
            m_uploads = WindowUploadServices::ensure(m_context).createUploadService(*auth);
    }
    QCoro::Task<std::optional<OnboardingExtraction>> job =
        uploadAndExtract(m_context.providers().read(onboardingServiceProvider), m_uploads, std::move(pcm));
    [](QPointer<OnboardingSpokenAnswer> self, int generation,
       QCoro::Task<std::optional<OnboardingExtraction>> job) -> QCoro::Task<> {
        std::optional<OnboardingExtraction> extraction = co_await std::move(job);
        // The sheet check alone would miss a reopened sheet. Say start() made the generation 1 and
        // submit() 2: closing makes it 3, so an answer holding 2 is dropped even if a new sheet is
        // open.
        if (!self || !self->m_sheet || generation != self->m_generation)
            co_return;
        // Copied and called last, because the callback may open the next question, which replaces
        // m_onExtracted.
        OnExtracted onExtracted = self->m_onExtracted;
        self->close();
        if (onExtracted)
            onExtracted(std::move(extraction));
    }(QPointer<OnboardingSpokenAnswer>(this), generation, std::move(job));
}

QCoro::Task<std::optional<OnboardingExtraction>>
OnboardingSpokenAnswer::uploadAndExtract(std::shared_ptr<OnboardingService> service,
                                         std::shared_ptr<UploadService> uploads, QByteArray pcm)
{
    if (!service || !uploads)
        co_return std::nullopt;
    // Private to this user and removed when the file object goes, on every path out.
    QTemporaryFile wav(QDir::tempPath() + QStringLiteral("/onboarding_intro_XXXXXX.wav"));
    const QByteArray bytes = MemoryImportSession::wavOf(pcm);
    // The upload gets the file by its path, so the bytes must be flushed out of the buffer first.
    // A short write counts as failure.
    if (!wav.open() || wav.write(bytes) != bytes.size() || !wav.flush())
        co_return std::nullopt;
    UploadOptions where;
    where.ossPrefix = upload_names::kOnboardingPrefix;
    const QString fileName =
        QStringLiteral("onboarding_intro_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".wav");
    QCoro::Task<std::optional<PresignResult>> sending =
        uploads->uploadFile(QStringLiteral("audio/wav"), fileName, wav.fileName(), std::move(where));
    const std::optional<PresignResult> sent = co_await std::move(sending);
    const QString address = sent ? sent->storageUrl() : QString();
    if (address.isEmpty())
        co_return std::nullopt;
    QCoro::Task<std::optional<OnboardingExtraction>> extracting = service->extractFromAudio(address);
    co_return co_await std::move(extracting);
}

// Also run by the destructor, and harmless without a sheet. Raising the generation makes a pending
// answer stale.
void OnboardingSpokenAnswer::close()
{
    ++m_generation;
    m_tick.stop();
    if (m_take && m_take->isCapturing()) {
        QCoro::Task<> stopping = m_take->stop();
        Q_UNUSED(stopping);
    }
    m_state = VexoVoiceRecordingState::ready;
    m_error.reset();
    if (m_sheet) {
        m_sheet->hide();
        // Deletion waits for the event loop, since the sheet's own dismiss callback can be what
        // called this. Clearing the pointer lets open() show a new sheet before then.
        m_sheet->deleteLater();
    }
    m_sheet = nullptr;
}

} // namespace vexo
