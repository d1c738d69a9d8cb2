#pragma once

#include "services/chat/asr_ws_client.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class ChatVoiceCapture;
class Clock;
class ClockTimer;
class VoiceprintLevels;

// What voice input tells the user; the composer turns each into its toast or prompt.
enum class ChatVoiceNotice
{
    micPermissionNeeded,
    openSettingsPrompt,
    asrConnectFailed,
    micStartFailed,
    asrInterrupted,
    asrProcessTimeout,
    noSpeechDetected,
    cancelled,
};

struct ChatVoiceInputDeps
{
    ChatVoiceCapture *capture = nullptr;
    Clock *clock = nullptr;
    // A fresh recognition client for each recording.
    std::function<std::unique_ptr<AsrWsClient>()> createClient;
};

// The composer's spoken input: a click-started recording or a one-second Space hold streams the
// microphone to the recogniser; the result goes into the field, is sent, or is dropped. Stop,
// send and cancel never overlap (busy), and an external cancel overtakes a start in progress
// (generation). Main thread only.
class ChatVoiceInput : public QObject
{
    Q_OBJECT

public:
    enum class HoldCompletion
    {
        send,
        cancel,
        stopToInput,
    };
    enum class KeyPhase
    {
        down,
        repeat,
        up,
    };
    struct SpaceAnswer
    {
        bool handled = false;
        // A tap shorter than the hold delay: the composer types one space if its field has focus.
        bool typeSpace = false;
    };

    static constexpr qint64 holdDelayMs = 1'000;
    static constexpr qint64 tickMs = 1'000;
    static constexpr qint64 maxRecordingMs = 120'000;

    explicit ChatVoiceInput(ChatVoiceInputDeps deps, QObject *parent = nullptr);
    ~ChatVoiceInput() override;

    // Recognised text for the input field (not empty, trimmed).
    std::function<void(const QString &text)> onApplyText;
    // Recognised text to send as a message; answers whether it was taken.
    std::function<bool(const QString &text)> onSendText;

    QCoro::Task<bool> startRecording();
    // Stop button, silence time-out, two-minute cap: the text goes into the field.
    QCoro::Task<> stopRecording();
    QCoro::Task<> sendRecognizedText();
    QCoro::Task<> cancelRecording();
    // After the settings prompt: the system's microphone privacy settings.
    void openMicrophoneSettings();
    // Leaving the chat or opening settings: ends any phase silently.
    void cancelActiveVoiceInput();

    // Space while the composer is shown; eligible when the composer holds no attachments and
    // no modifier is down (the caller has already ruled out foreign focus and compositions).
    SpaceAnswer handleSpace(KeyPhase phase, bool eligible);
    // The hold bar's cancel and send.
    void handleHoldToTalkEnd(HoldCompletion completion);
    // Space released, the hold bar's stop, the cap.
    void stopHoldToTalkToInput();

    [[nodiscard]] bool isStarting() const { return m_isStarting; }
    [[nodiscard]] bool isRecording() const { return m_isRecording; }
    [[nodiscard]] bool isFinalizing() const { return m_isFinalizing; }
    [[nodiscard]] bool isBusy() const { return m_isBusy; }
    [[nodiscard]] bool isHoldToTalk() const { return m_isHoldToTalk; }
    [[nodiscard]] bool isSpaceArmed() const { return m_isSpaceArmed; }
    // The bottom row shows a voice bar.
    [[nodiscard]] bool showsVoiceBar() const { return m_isHoldToTalk || m_isRecording || m_isFinalizing; }
    // The hold clock for a Space-started input, the recording clock otherwise.
    [[nodiscard]] qint64 elapsedMs() const { return m_isHoldToTalk ? m_holdElapsedMs : m_recordingElapsedMs; }
    [[nodiscard]] VoiceprintLevels &levels() { return *m_levels; }
    [[nodiscard]] AsrWsClient *client() const { return m_asrClient; }

signals:
    void changed();
    void notice(ChatVoiceNotice notice);

private:
    class Listener;

    QCoro::Task<bool> ensureMicrophonePermission();
    QCoro::Task<QString> stopMicAndAwaitFinalText();
    // Ends the recording and leaves the idle state with its final text; none when this object went
    // away meanwhile. Leaves the busy flag set for the caller to clear.
    QCoro::Task<std::optional<QString>> finishWithFinalText();
    QCoro::Task<> releaseRecordingResources();
    QCoro::Task<> completeHoldToTalk(HoldCompletion completion);
    QCoro::Task<> beginHoldToTalkRecording();
    QCoro::Task<> forceAbortVoiceResources();
    // A start that failed at a step: the client goes; the current start says why.
    void abandonStart(AsrWsClient *client, int generation, ChatVoiceNotice failure);
    void handleHoldToTalkStart();
    void runPendingHoldCompletion();
    void resetHoldToTalkState();
    void resetVoiceState();
    void startRecordingClock();
    void recordingTick();
    void forgetClient();
    void onAsrResult(const QString &text);
    void onVadTimeout();
    void onAsrError(const QString &message);

    ChatVoiceInputDeps m_deps;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<VoiceprintLevels> m_levels;
    std::unique_ptr<ClockTimer> m_spaceHoldTimer;
    std::unique_ptr<ClockTimer> m_holdElapsedTimer;
    std::unique_ptr<ClockTimer> m_recordingElapsedTimer;
    QPointer<AsrWsClient> m_asrClient;
    std::optional<HoldCompletion> m_pendingHoldCompletion;
    QString m_liveText;
    qint64 m_holdElapsedMs = 0;
    qint64 m_recordingElapsedMs = 0;
    int m_voiceGeneration = 0;
    bool m_isStarting = false;
    bool m_isRecording = false;
    bool m_isFinalizing = false;
    bool m_isBusy = false;
    bool m_isHoldToTalk = false;
    bool m_isSpaceArmed = false;
};

} // namespace vexo

namespace vexo {

struct RecognizedTextEdit
{
    QString text;
    int caret = 0;
};

// The field's text after recognised text goes in: it replaces the selection when there is one
// (ends clamped), else it is appended, after one space unless the text is empty or ends in a
// space or line break. A negative end means no selection. Empty recognised text changes nothing.
[[nodiscard]] RecognizedTextEdit insertRecognizedText(const QString &current, int selectionStart, int selectionEnd,
                                                      const QString &recognized);

} // namespace vexo
