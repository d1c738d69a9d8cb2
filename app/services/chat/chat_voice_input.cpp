/*
 * Runs chat voice input: opens the microphone, streams its frames to a speech recognition client
 * and hands the final text to onApplyText or onSendText. Click-started and hold-to-talk recordings
 * both go through startRecording and differ in how they end. The steps are coroutines on one
 * thread, so other calls can run at a co_await: m_isBusy keeps the ordinary endings from
 * overlapping, m_voiceGeneration marks a start as overtaken, and a QPointer to this tells whether
 * the object still exists. After a co_await, members may be touched only once that is checked.
 */
#include "services/chat/chat_voice_input.h"

#include "common/clock.h"
#include "services/chat/chat_voice_capture.h"
#include "utils/voiceprint_levels.h"

#include <QtDebug>

namespace vexo {

// Forwards the client's callbacks to the owner. It holds a plain reference, so the client must be
// detached from it before the owner goes.
class ChatVoiceInput::Listener : public AsrWsListener
{
public:
    explicit Listener(ChatVoiceInput &owner) : m_owner(owner) {}
    void onAsrResult(const AsrResultData &result) override { m_owner.onAsrResult(result.text); }
    void onVadTimeout() override { m_owner.onVadTimeout(); }
    void onError(const QString &message) override { m_owner.onAsrError(message); }

private:
    ChatVoiceInput &m_owner;
};

ChatVoiceInput::ChatVoiceInput(ChatVoiceInputDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_listener(std::make_unique<Listener>(*this))
    , m_levels(createVoiceprintLevelsNotifier())
    , m_spaceHoldTimer(m_deps.clock->createTimer())
    , m_holdElapsedTimer(m_deps.clock->createTimer())
    , m_recordingElapsedTimer(m_deps.clock->createTimer())
{
}

ChatVoiceInput::~ChatVoiceInput()
{
    if (m_asrClient) {
        // Detached first, so that nothing the disconnect triggers can reach a listener that is
        // about to be destroyed.
        m_asrClient->setListener(nullptr);
        (void)m_asrClient->disconnect();
        m_asrClient->deleteLater();
    }
    // A destructor cannot wait, so the stop is only started here; QCoro tasks begin running
    // without being awaited.
    if (m_isRecording || m_isStarting || m_isFinalizing)
        (void)m_deps.capture->stop();
}

// m_asrClient is cleared and the listener removed before the disconnect, so a callback or
// re-entrant call during it finds no current client. Does nothing when there is none.
void ChatVoiceInput::forgetClient()
{
    if (AsrWsClient *client = m_asrClient.data()) {
        m_asrClient.clear();
        client->setListener(nullptr);
        (void)client->disconnect();
        client->deleteLater(); // a coroutine of the client may still be on the stack
    }
}

void ChatVoiceInput::onAsrResult(const QString &text)
{
    m_liveText = text;
}

void ChatVoiceInput::onVadTimeout()
{
    // Silence does not end a hold, which lasts until the key is released or the time limit is
    // reached.
    if (!m_isHoldToTalk && !m_isFinalizing)
        (void)stopRecording();
}

void ChatVoiceInput::onAsrError(const QString &message)
{
    qWarning().noquote() << QStringLiteral("[CHAT_ASR] error: ") + message;
    // Errors during the start are left to startRecording, which reports a failed connect itself.
    // While a stop is finalizing, m_isBusy makes both cancels below return, so only the notice
    // goes out.
    if (!m_isRecording && !m_isFinalizing)
        return;
    emit notice(ChatVoiceNotice::asrInterrupted);
    if (m_isHoldToTalk) {
        m_pendingHoldCompletion = HoldCompletion::cancel;
        runPendingHoldCompletion();
    } else {
        (void)cancelRecording();
    }
}

// Asks the system only when the state is neither granted nor permanently denied. Each refusal
// emits exactly one notice, so callers need not report it again.
QCoro::Task<bool> ChatVoiceInput::ensureMicrophonePermission()
{
    QPointer<ChatVoiceInput> self(this);
    const MicPermissionState status = co_await m_deps.capture->microphoneStatus();
    if (!self)
        co_return false;
    if (status == MicPermissionState::granted)
        co_return true;
    if (status == MicPermissionState::permanentlyDenied) {
        emit notice(ChatVoiceNotice::openSettingsPrompt);
        co_return false;
    }
    const MicPermissionState requested = co_await m_deps.capture->requestMicrophone();
    if (!self)
        co_return false;
    if (requested == MicPermissionState::granted)
        co_return true;
    emit notice(requested == MicPermissionState::permanentlyDenied ? ChatVoiceNotice::openSettingsPrompt
                                                                    : ChatVoiceNotice::micPermissionNeeded);
    co_return false;
}

// Order matters here: permission, then a connected client, then the microphone, so that the first
// frame already has a client to go to. Returns true only when recording is running; on false, a
// notice has been sent where one is due.
QCoro::Task<bool> ChatVoiceInput::startRecording()
{
    if (m_isRecording || m_isStarting || m_isBusy)
        co_return false;
    // cancelActiveVoiceInput increments the counter, so a difference after a co_await means this
    // start was overtaken and must not set the recording state.
    const int generation = m_voiceGeneration;
    QPointer<ChatVoiceInput> self(this);
    co_await m_deps.capture->waitForStartWindow();
    if (!self || generation != m_voiceGeneration)
        co_return false;
    m_isStarting = true;
    m_liveText.clear();
    emit changed();

    const bool permitted = co_await ensureMicrophonePermission();
    if (!self)
        co_return false;
    if (!permitted || generation != m_voiceGeneration) {
        // After an overtaking cancel the flags belong to that cancel, so they are reset only when
        // the generation still matches.
        if (generation == m_voiceGeneration) {
            m_isStarting = false;
            emit changed();
        }
        co_return false;
    }

    forgetClient();
    std::unique_ptr<AsrWsClient> created = m_deps.createClient();
    created->setParent(this);
    QPointer<AsrWsClient> client = created.release(); // owned by this through its parent
    m_asrClient = client;
    client->setListener(m_listener.get());
    const bool connected = co_await client->connect();
    if (!self)
        co_return false;
    if (!connected) {
        abandonStart(client, generation, ChatVoiceNotice::asrConnectFailed);
        co_return false;
    }
    if (generation != m_voiceGeneration) {
        co_await releaseRecordingResources();
        co_return false;
    }

    // The capture stops (and drops this sink) before this object goes, so the sink may hold it.
    // It feeds whichever client is current: a stopped recording sends no more frames.
    ChatVoiceCapture::FrameSink sink = [this](const QString &frame, int volume) {
        pushVoiceprintVolumeSample(*m_levels, volume, VexoVoiceprintMotionMode::bounce);
        if (m_asrClient)
            m_asrClient->sendAudio(frame);
    };
    const bool started = co_await m_deps.capture->start(std::move(sink));
    if (!self)
        co_return false;
    if (!started) {
        abandonStart(client, generation, ChatVoiceNotice::micStartFailed);
        co_return false;
    }
    if (generation != m_voiceGeneration) {
        co_await releaseRecordingResources();
        co_return false;
    }
    startRecordingClock();
    m_isStarting = false;
    m_isRecording = true;
    emit changed();
    co_return true;
}

// Cleans up a start whose connect or microphone failed. The client is dropped only if it is still
// the current one, so a newer start keeps its own. Hold-to-talk state is not touched;
// beginHoldToTalkRecording resets it when startRecording returns false.
void ChatVoiceInput::abandonStart(AsrWsClient *client, int generation, ChatVoiceNotice failure)
{
    if (client && m_asrClient == client)
        forgetClient();
    // A start an external cancel overtook ends without a word.
    if (generation != m_voiceGeneration)
        return;
    m_isStarting = false;
    emit changed();
    emit notice(failure);
}

void ChatVoiceInput::startRecordingClock()
{
    m_recordingElapsedTimer->stop();
    m_recordingElapsedMs = 0;
    m_recordingElapsedTimer->start(tickMs, true, [this] { recordingTick(); });
}

// Elapsed time is counted in ticks of tickMs, not read from a clock, and stands still while
// m_isBusy is set. At maxRecordingMs the recording ends as if the user had stopped it, so its text
// is kept.
void ChatVoiceInput::recordingTick()
{
    if (!m_isRecording || m_isBusy)
        return;
    m_recordingElapsedMs += tickMs;
    emit changed();
    if (m_recordingElapsedMs < maxRecordingMs)
        return;
    if (m_isHoldToTalk)
        stopHoldToTalkToInput();
    else
        (void)stopRecording();
}

// Expects the caller to have set m_isBusy, and leaves m_isFinalizing set for the caller to clear.
// The microphone stops before the final text is requested, so no frame follows that request.
// Without a client the last live text is the result; after a timeout, whatever text the client
// returned is still used.
QCoro::Task<QString> ChatVoiceInput::stopMicAndAwaitFinalText()
{
    QPointer<ChatVoiceInput> self(this);
    m_isFinalizing = true;
    emit changed();
    co_await m_deps.capture->stop();
    if (!self)
        co_return QString();
    resetVoiceprintLevels(*m_levels);
    QPointer<AsrWsClient> client = m_asrClient;
    if (!client)
        co_return m_liveText.trimmed();
    const AsrFinalTextResult result = co_await client->finishAndAwaitFinalText();
    if (!self)
        co_return QString();
    if (result.timedOut)
        emit notice(ChatVoiceNotice::asrProcessTimeout);
    // The current client may have changed during the wait, so only the one that was asked is
    // dropped.
    if (client && m_asrClient == client)
        forgetClient();
    co_return result.text.trimmed();
}

QCoro::Task<> ChatVoiceInput::releaseRecordingResources()
{
    QPointer<ChatVoiceInput> self(this);
    // Has to come before forgetClient, which clears m_asrClient and leaves no way to reach the
    // waiting client.
    if (m_asrClient)
        m_asrClient->cancelFinalWait();
    forgetClient();
    co_await m_deps.capture->stop();
    if (self)
        resetVoiceprintLevels(*m_levels);
}

// Leaves m_isBusy, the armed Space and the pending completion alone, and emits nothing; callers
// clear m_isBusy and emit changed() afterwards.
void ChatVoiceInput::resetVoiceState()
{
    m_isHoldToTalk = false;
    m_isRecording = false;
    m_isStarting = false;
    m_isFinalizing = false;
    m_liveText.clear();
    m_holdElapsedMs = 0;
    m_recordingElapsedMs = 0;
    m_holdElapsedTimer->stop();
    m_recordingElapsedTimer->stop();
}

// Returns nullopt only when this object was destroyed during the wait; an empty string means
// nothing was recognized. m_isBusy stays set on return, so the caller can deliver the text before
// a new recording is possible, and must then clear it.
QCoro::Task<std::optional<QString>> ChatVoiceInput::finishWithFinalText()
{
    QPointer<ChatVoiceInput> self(this);
    m_isBusy = true;
    m_recordingElapsedTimer->stop();
    auto finalText = stopMicAndAwaitFinalText();
    QString text = co_await std::move(finalText);
    if (!self)
        co_return std::nullopt;
    m_isRecording = false;
    m_isStarting = false;
    m_isFinalizing = false;
    m_recordingElapsedMs = 0;
    co_return text;
}

QCoro::Task<> ChatVoiceInput::stopRecording()
{
    if (m_isBusy || (!m_isRecording && !m_isFinalizing))
        co_return;
    auto finishing = finishWithFinalText();
    const std::optional<QString> finished = co_await std::move(finishing);
    // No QPointer is needed here: nullopt already says that this is gone.
    if (!finished)
        co_return;
    const QString &text = *finished;
    // Runs while m_isBusy is still set, so a startRecording called from the callback is refused.
    // Empty text ends without a notice, unlike in sendRecognizedText.
    if (!text.isEmpty() && onApplyText)
        onApplyText(text);
    m_isBusy = false;
    emit changed();
}

QCoro::Task<> ChatVoiceInput::sendRecognizedText()
{
    if (!m_isRecording || m_isBusy)
        co_return;
    auto finishing = finishWithFinalText();
    const std::optional<QString> finished = co_await std::move(finishing);
    if (!finished)
        co_return;
    const QString &text = *finished;
    m_liveText.clear();
    if (text.isEmpty())
        emit notice(ChatVoiceNotice::noSpeechDetected);
    else if (onSendText)
        onSendText(text);
    m_isBusy = false;
    emit changed();
}

// Discards the recording without asking for a final text. It does nothing while another ending is
// running and, unlike cancelActiveVoiceInput, does not touch the generation or the hold state.
QCoro::Task<> ChatVoiceInput::cancelRecording()
{
    if (m_isBusy)
        co_return;
    QPointer<ChatVoiceInput> self(this);
    m_isBusy = true;
    m_recordingElapsedTimer->stop();
    co_await releaseRecordingResources();
    if (!self)
        co_return;
    m_isRecording = false;
    m_isStarting = false;
    m_isFinalizing = false;
    m_liveText.clear();
    m_recordingElapsedMs = 0;
    m_isBusy = false;
    emit changed();
}

void ChatVoiceInput::openMicrophoneSettings()
{
    m_deps.capture->openMicrophoneSettings();
}

// Cancels from any phase, even while m_isBusy is set. The generation and timers change at once, so
// a pending start sees it was overtaken and no timer fires during the asynchronous release that
// follows.
void ChatVoiceInput::cancelActiveVoiceInput()
{
    const bool active = m_isHoldToTalk || m_isRecording || m_isStarting || m_isFinalizing || m_isSpaceArmed
                        || m_spaceHoldTimer->isActive();
    if (!active)
        return;
    ++m_voiceGeneration;
    m_spaceHoldTimer->stop();
    m_isSpaceArmed = false;
    m_pendingHoldCompletion.reset();
    m_holdElapsedTimer->stop();
    m_recordingElapsedTimer->stop();
    (void)forceAbortVoiceResources();
}

QCoro::Task<> ChatVoiceInput::forceAbortVoiceResources()
{
    QPointer<ChatVoiceInput> self(this);
    m_isBusy = true;
    co_await releaseRecordingResources();
    if (!self)
        co_return;
    resetVoiceState();
    m_isBusy = false;
    emit changed();
}

// The first value is true while a press is armed here, and on the release that ends it. The second
// is true only when an armed press is released with no hold running. A short tap gives {true,
// false} on down and {true, true} on up; a press longer than holdDelayMs starts hold-to-talk, and
// its release gives {true, false}.
ChatVoiceInput::SpaceAnswer ChatVoiceInput::handleSpace(KeyPhase phase, bool eligible)
{
    if (m_isRecording && !m_isHoldToTalk)
        return {}; // Space types normally during a click-started recording
    switch (phase) {
    case KeyPhase::down:
        if (eligible && !m_isSpaceArmed && !m_isHoldToTalk) {
            m_isSpaceArmed = true;
            m_spaceHoldTimer->start(holdDelayMs, false, [this] {
                if (m_isSpaceArmed && !m_isHoldToTalk)
                    handleHoldToTalkStart();
            });
            return {true, false};
        }
        return {m_isSpaceArmed, false};
    case KeyPhase::repeat:
        return {m_isSpaceArmed, false};
    case KeyPhase::up:
        if (!m_isSpaceArmed)
            return {};
        m_isSpaceArmed = false;
        m_spaceHoldTimer->stop();
        if (m_isHoldToTalk) {
            stopHoldToTalkToInput();
            return {true, false};
        }
        return {true, true};
    }
    return {};
}

void ChatVoiceInput::handleHoldToTalkStart()
{
    if (m_isRecording || m_isStarting || m_isBusy)
        return;
    m_pendingHoldCompletion.reset();
    m_holdElapsedTimer->stop();
    // Set before the asynchronous start, so a release during it is recognized as the end of a
    // hold. The hold time counts from here and thus includes connecting, while the recording time
    // starts only once the microphone runs.
    m_isHoldToTalk = true;
    m_holdElapsedMs = 0;
    emit changed();
    m_holdElapsedTimer->start(tickMs, true, [this] {
        if (!m_isHoldToTalk)
            return;
        m_holdElapsedMs += tickMs;
        emit changed();
    });
    (void)beginHoldToTalkRecording();
}

QCoro::Task<> ChatVoiceInput::beginHoldToTalkRecording()
{
    QPointer<ChatVoiceInput> self(this);
    const bool started = co_await startRecording();
    if (!self)
        co_return;
    // A completion requested while m_isStarting was set has been waiting for this call.
    if (started)
        runPendingHoldCompletion();
    else
        resetHoldToTalkState();
}

// Stores the completion and tries to run it. During a start it stays pending, and a later request
// replaces an earlier one.
void ChatVoiceInput::handleHoldToTalkEnd(HoldCompletion completion)
{
    if (!m_isHoldToTalk)
        return;
    m_holdElapsedTimer->stop();
    m_pendingHoldCompletion = completion;
    runPendingHoldCompletion();
}

void ChatVoiceInput::stopHoldToTalkToInput()
{
    if (!m_isHoldToTalk)
        return;
    m_holdElapsedTimer->stop();
    if (m_isStarting) {
        m_pendingHoldCompletion = HoldCompletion::stopToInput; // runs once the start finishes
        return;
    }
    m_pendingHoldCompletion.reset();
    // Once the hold flag is cleared, this ends like a click-started recording, through
    // stopRecording.
    m_isHoldToTalk = false;
    m_holdElapsedMs = 0;
    emit changed();
    (void)stopRecording();
}

void ChatVoiceInput::runPendingHoldCompletion()
{
    if (!m_pendingHoldCompletion || m_isStarting)
        return;
    // Taken out before it runs, so one request cannot be carried out twice.
    const HoldCompletion completion = *std::exchange(m_pendingHoldCompletion, std::nullopt);
    if (m_isRecording)
        (void)completeHoldToTalk(completion);
    else
        resetHoldToTalkState();
}

void ChatVoiceInput::resetHoldToTalkState()
{
    m_holdElapsedTimer->stop();
    m_recordingElapsedTimer->stop();
    m_pendingHoldCompletion.reset();
    m_isHoldToTalk = false;
    m_holdElapsedMs = 0;
    emit changed();
}

// Ends a running hold. Cancel releases everything without waiting for text; the other two wait for
// the final text and pass it to the matching callback. The state is reset before the notice or
// callback, so handlers see an idle input with only m_isBusy still set.
QCoro::Task<> ChatVoiceInput::completeHoldToTalk(HoldCompletion completion)
{
    if (m_isBusy)
        co_return;
    QPointer<ChatVoiceInput> self(this);
    m_isBusy = true;
    m_holdElapsedTimer->stop();
    m_recordingElapsedTimer->stop();
    if (completion == HoldCompletion::cancel) {
        co_await releaseRecordingResources();
        if (!self)
            co_return;
        resetVoiceState();
        emit notice(ChatVoiceNotice::cancelled);
        m_isBusy = false;
        emit changed();
        co_return;
    }
    const QString text = co_await stopMicAndAwaitFinalText();
    if (!self)
        co_return;
    resetVoiceState();
    if (text.isEmpty())
        emit notice(ChatVoiceNotice::noSpeechDetected);
    else if (completion == HoldCompletion::stopToInput && onApplyText)
        onApplyText(text);
    else if (completion == HoldCompletion::send && onSendText)
        onSendText(text);
    m_isBusy = false;
    emit changed();
}

} // namespace vexo

namespace vexo {

// Returns the new text with the cursor position after the insertion. Negative selection values
// mean there is no selection, and positions past the end are clamped.
RecognizedTextEdit insertRecognizedText(const QString &current, int selectionStart, int selectionEnd,
                                        const QString &recognized)
{
    const QString text = recognized.trimmed();
    if (text.isEmpty())
        return {current, selectionEnd >= 0 ? qBound(0, selectionEnd, int(current.size())) : int(current.size())};
    if (selectionStart >= 0 && selectionEnd >= 0) {
        // A selection made backwards is put in order first. With "hello world", selection 11 to 6
        // and " there ", start is 6 and end 11, giving "hello there" with the cursor at 11. No
        // spaces are added around the inserted text.
        const int start = qBound(0, qMin(selectionStart, selectionEnd), int(current.size()));
        const int end = qBound(0, qMax(selectionStart, selectionEnd), int(current.size()));
        return {current.left(start) + text + current.mid(end), start + int(text.size())};
    }
    // Without a selection the text goes at the end, with a space only where none or no line break
    // is there: "hi" and "you" give "hi you", cursor 6.
    const bool separate = !current.isEmpty() && !current.endsWith(QLatin1Char(' ')) && !current.endsWith(QLatin1Char('\n'));
    const QString joined = current + (separate ? QStringLiteral(" ") : QString()) + text;
    return {joined, int(joined.size())};
}

} // namespace vexo
