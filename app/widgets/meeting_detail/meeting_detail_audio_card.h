#pragma once

#include "services/meeting/meeting_audio_player_controller.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace vexo {

class MeetingAudioProgress;
class VexoIconButton;
class VexoText;

// The playback bar at the foot of the detail page: skip back, play or pause, skip forward,
// position, seek bar and length, with the buffering line and the failure banner.
class MeetingDetailAudioCard : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        std::chrono::milliseconds fallbackDuration { 0 };
        bool hasAudio = false;
        bool preparing = false;
        bool busy = false;
        std::optional<QString> errorText;
        std::function<void()> onToggle;
        std::function<void()> onRetry;
        std::function<void(qint64)> onSeek;
    };

    MeetingDetailAudioCard(Inputs inputs, const MeetingAudioState &state, QWidget *parent = nullptr);

    // A position or length change within the same phase: only the texts and the bar move.
    void setAudioState(const MeetingAudioState &state);

    [[nodiscard]] bool controlsEnabled() const { return m_enabled; }
    [[nodiscard]] qint64 totalMs() const { return m_totalMs; }
    [[nodiscard]] qint64 positionMs() const { return m_positionMs; }

private:
    Inputs m_inputs;
    bool m_enabled = false;
    qint64 m_totalMs = 0;
    qint64 m_positionMs = 0;
    VexoText *m_positionText = nullptr;
    VexoText *m_totalText = nullptr;
    MeetingAudioProgress *m_progress = nullptr;
};

} // namespace vexo
