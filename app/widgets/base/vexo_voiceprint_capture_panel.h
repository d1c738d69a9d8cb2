#pragma once

#include "utils/voiceprint_levels.h"

#include <QWidget>

#include <functional>

namespace vexo {

class VexoCheckbox;
class VexoPressable;
class VexoText;
class VexoVoiceprintWaveform;

enum class VexoVoiceprintCapturePhase { ready, recording, processing, completed };

// The card that guides a voiceprint recording: the passage to read, the live waveform (idle when
// ready, recording while recording, ambient while the server works) or a check mark once done,
// the phase's prompt and, while ready, the consent checkbox with the agreement link.
class VexoVoiceprintCapturePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxCardWidth = 600;

    struct Options
    {
        VexoVoiceprintCapturePhase phase = VexoVoiceprintCapturePhase::ready;
        bool consent = false;
        std::function<void(bool)> onConsentChanged;
        std::function<void()> onOpenAgreement;
        VoiceprintLevels *levels = nullptr; // the recording's levels; not owned
    };

    explicit VexoVoiceprintCapturePanel(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoVoiceprintCapturePhase phase() const { return m_options.phase; }
    [[nodiscard]] QWidget *card() const { return m_card; }
    [[nodiscard]] VexoVoiceprintWaveform *waveform() const { return m_waveform; }
    [[nodiscard]] QWidget *checkMark() const { return m_check; }
    [[nodiscard]] VexoText *messageText() const { return m_message; }
    [[nodiscard]] VexoText *promptText() const { return m_prompt; }
    [[nodiscard]] VexoCheckbox *consentBox() const { return m_consent; }
    [[nodiscard]] VexoPressable *agreementLink() const { return m_link; }

private:
    Options m_options;
    QWidget *m_card;
    VexoVoiceprintWaveform *m_waveform = nullptr;
    QWidget *m_check = nullptr;
    VexoText *m_message;
    VexoText *m_prompt;
    VexoCheckbox *m_consent = nullptr;
    VexoPressable *m_link = nullptr;
};

} // namespace vexo
