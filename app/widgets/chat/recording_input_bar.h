#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace vexo {

class ComposerCircleButton;
class VexoText;
class VoiceprintLevels;

// "MM:SS" of an elapsed time, minutes and seconds each modulo 60.
[[nodiscard]] QString recordingClockText(qint64 elapsedMs);

// The composer's bottom row while voice input runs: cancel, the live waveform, the elapsed
// time, stop and send; or, while the final text is awaited, a spinner with the finalising text.
class RecordingInputBar : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> onCancel;
        std::function<void()> onStop;
        std::function<void()> onSend;
    };

    RecordingInputBar(VoiceprintLevels &levels, Actions actions, QWidget *parent = nullptr);

    // holdToTalk keys the bar for a Space-started input.
    void showRecording(bool holdToTalk, qint64 elapsedMs);
    void showFinalizing(qint64 elapsedMs);
    [[nodiscard]] QString elapsedText() const;

private:
    QWidget *m_recordingRow = nullptr;
    QWidget *m_finalizingRow = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_frozenElapsed = nullptr;
};

} // namespace vexo
