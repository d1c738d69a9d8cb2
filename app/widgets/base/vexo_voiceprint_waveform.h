#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "utils/voiceprint_levels.h"
#include "widgets/base/vexo_frame_clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace vexo {

enum class VexoVoiceprintWaveformState { idle, ambient, previewing, recording };
enum class VexoVoiceprintTone { standard, accent };

// The 17 level bars of a voice sample. Idle and recording draw the given levels (recording in the
// tone's colour, repainted on every change); ambient and previewing move on their own on the
// window's frame clock while shown. Announced as the waveform with its state's name.
class VexoVoiceprintWaveform : public QWidget
{
    Q_OBJECT

public:
    VexoVoiceprintWaveform(VexoVoiceprintWaveformState state, VexoVoiceprintTone tone, VoiceprintLevels *levels,
                           VexoVoiceprintMotionMode motion, QWidget *parent = nullptr);

    void setState(VexoVoiceprintWaveformState state);
    [[nodiscard]] VexoVoiceprintWaveformState state() const { return m_state; }
    [[nodiscard]] VexoVoiceprintMotionMode motion() const { return m_motion; }
    // The levels drawn now: the given ones, or the state's own motion at this moment.
    [[nodiscard]] VoiceprintLevelArray displayedLevels() const;
    // The bar rectangles for these levels in this widget's current size.
    [[nodiscard]] std::array<QRectF, kVoiceprintBarCount> barRects(const VoiceprintLevelArray &levels) const;
    [[nodiscard]] VexoColor barColor() const;
    [[nodiscard]] bool isAnimating() const { return m_frameClock.isRunning(); }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    [[nodiscard]] bool movesOnItsOwn() const;
    void syncAnimation();
    void applyAccessibleName();

    VexoVoiceprintWaveformState m_state;
    VexoVoiceprintTone m_tone;
    QPointer<VoiceprintLevels> m_levels;
    VexoVoiceprintMotionMode m_motion;
    VexoFrameClockLink m_frameClock{this};
    QElapsedTimer m_elapsed;
};

} // namespace vexo
