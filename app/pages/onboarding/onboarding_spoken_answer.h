#pragma once

#include "services/onboarding/onboarding_service.h"
#include "widgets/base/vexo_voice_recording_sheet.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace vexo {

class AppContext;
class MemoryVoiceTake;
class UploadService;

// One spoken answer of the profile step (the introduction, or the answer to a follow-up
// question): the voice-recording sheet over the window, the microphone take, its upload and the
// server's extraction. A take under 3 seconds ends in the sheet's no-speech error and sends
// nothing. The sheet closes once the server answered and hands the answer on (none when the server
// could not be asked or refused). Closing the sheet drops a late answer.
class OnboardingSpokenAnswer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMinimumSeconds = 3;

    using OnExtracted = std::function<void(std::optional<OnboardingExtraction>)>;

    OnboardingSpokenAnswer(AppContext &context, QWidget *host);
    ~OnboardingSpokenAnswer() override;

    // Shows the sheet with its prompt (empty: the introduction's, in the window's language); the
    // answer goes to onExtracted.
    void open(const QString &prompt, OnExtracted onExtracted);
    void start();
    void stop();
    // Uploads a finished take and asks the server for its fields.
    void submit(QByteArray pcm);
    void close();

    [[nodiscard]] VexoVoiceRecordingSheet *sheet() const { return m_sheet; }
    [[nodiscard]] VexoVoiceRecordingState state() const { return m_state; }

private:
    void setState(VexoVoiceRecordingState state, std::optional<VexoVoiceRecordingErrorReason> error = std::nullopt);
    void sync();
    // Holds what it uses: the answer may outlive the page that asked.
    static QCoro::Task<std::optional<OnboardingExtraction>> uploadAndExtract(std::shared_ptr<OnboardingService> service,
                                                                             std::shared_ptr<UploadService> uploads,
                                                                             QByteArray pcm);

    AppContext &m_context;
    QPointer<QWidget> m_host;
    OnExtracted m_onExtracted;
    std::shared_ptr<UploadService> m_uploads;
    std::unique_ptr<MemoryVoiceTake> m_take;
    QPointer<VexoVoiceRecordingSheet> m_sheet;
    QString m_prompt;
    VexoVoiceRecordingState m_state = VexoVoiceRecordingState::ready;
    std::optional<VexoVoiceRecordingErrorReason> m_error;
    QTimer m_tick;
    int m_elapsedSeconds = 0;
    int m_generation = 0;
};

} // namespace vexo
