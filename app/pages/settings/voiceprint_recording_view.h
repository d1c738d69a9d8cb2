#pragma once

#include "pages/settings/settings_panel_frame.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class AppContext;
class AudioRecorderService;
class MemoryVoiceTake;
class SettingsExtrasRepository;
class VexoDesktopActionGroup;
class VexoVoiceprintCapturePanel;

// What the voiceprint recorder is given by the screen that hosts it.
struct VoiceprintRecordingOptions
{
    QString userId;
    // The name the voiceprint is registered under.
    QString nickname;
    std::shared_ptr<SettingsExtrasRepository> repository;
    // Leaving without finishing.
    std::function<void()> onClose;
    // Leaving after the voiceprint was registered.
    std::function<void()> onCompleted;
    // The host's title bar: the title and, while leaving is safe, the back action.
    std::function<void(SettingsSubpageHeader)> onHeaderChanged;
    // The window's microphone and voice-collection agreement; windowOptions fills both.
    std::shared_ptr<AudioRecorderService> recorder;
    std::function<void()> openAgreement;
    // Inside a page with its own "later" and "continue" (the first-run flow): the view offers only
    // the take's own actions, and onRegistered says when the server has the voiceprint.
    bool embedded = false;
    std::function<void()> onRegistered;
};

// Records the user reading the passage and registers it as the user's voiceprint: consent before
// the first take, 16 kHz mono PCM from the microphone only, a take under 6 s refused and one
// stopped at 60 s, then the server's quality check and the registration under the nickname. The
// microphone always stops when the view goes. UI thread only.
class VoiceprintRecordingView : public QWidget
{
    Q_OBJECT

public:
    enum class State { ready, recording, processing, completed, error };

    static constexpr int kMinSeconds = 6;
    static constexpr int kMaxSeconds = 60;

    explicit VoiceprintRecordingView(VoiceprintRecordingOptions options, QWidget *parent = nullptr);

    // The window's repository, recorder and agreement opener; the rest is the host's to fill.
    [[nodiscard]] static VoiceprintRecordingOptions windowOptions(AppContext &context);
    ~VoiceprintRecordingView() override;

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool consentAccepted() const { return m_consent; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    // Whole seconds of voice the take holds so far.
    [[nodiscard]] int elapsedSeconds() const { return m_elapsed; }
    [[nodiscard]] VexoVoiceprintCapturePanel *capturePanel() const;
    [[nodiscard]] VexoDesktopActionGroup *actions() const;

    void startPressed();
    void stopAndRegister();
    void restart();

private:
    void render();
    void emitHeader();
    [[nodiscard]] bool canExit() const { return !m_busy && m_state != State::processing; }
    void showConsentDialog(std::function<void(bool)> onAnswer);
    void showErrorToast(const QString &message, std::function<void()> retry);
    void dismissErrorToast();
    void setError(const QString &message);
    void startTicking();
    void stopTicking();
    void countHeldSeconds();
    QCoro::Task<> startRecording();
    QCoro::Task<> stopActiveRecording();
    QCoro::Task<> resetToReady();
    QCoro::Task<> registerTake();

    VoiceprintRecordingOptions m_options;
    State m_state = State::ready;
    bool m_consent = false;
    bool m_busy = false;
    int m_elapsed = 0;
    std::unique_ptr<MemoryVoiceTake> m_take;
    std::function<void()> m_dismissToast;
    QTimer m_tick;
    QPointer<VexoVoiceprintCapturePanel> m_panel;
    QPointer<VexoDesktopActionGroup> m_actions;
};

} // namespace vexo
