/*
 * Paints a row of rounded bars whose heights come from live levels or from a time-driven formula,
 * depending on the state. A paint runs displayedLevels, then barRects, then draws in barColor.
 * Repaints have two sources: the levels' changed signal, and the frame clock for the two states
 * that move by themselves. State, visibility and the clock must agree, so setState and showEvent
 * go through syncAnimation, and hiding detaches the clock.
 */
#include "widgets/base/vexo_voiceprint_waveform.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QPainter>

#include <cmath>

namespace vexo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmbientPeriodMs = 1600;
constexpr double kPreviewPeriodMs = 700;
constexpr int kBarWidth = 3;
constexpr int kDefaultHeight = 32;

// Idle leaves the switch and shares the final return, so a value outside the enum is also named
// idle.
QString stateName(const S &s, VexoVoiceprintWaveformState state)
{
    switch (state) {
    case VexoVoiceprintWaveformState::ambient:
        return s.voiceprintWaveformAmbient();
    case VexoVoiceprintWaveformState::previewing:
        return s.voiceprintWaveformPreviewing();
    case VexoVoiceprintWaveformState::recording:
        return s.voiceprintWaveformRecording();
    case VexoVoiceprintWaveformState::idle:
        break;
    }
    return s.voiceprintWaveformIdle();
}

} // namespace

VexoVoiceprintWaveform::VexoVoiceprintWaveform(VexoVoiceprintWaveformState state, VexoVoiceprintTone tone,
                                               VoiceprintLevels *levels, VexoVoiceprintMotionMode motion,
                                               QWidget *parent)
    : QWidget(parent), m_state(state), m_tone(tone), m_levels(levels), m_motion(motion)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_elapsed.start();
    // Levels are optional. The member is a QPointer, so it turns null if the levels object is
    // destroyed first, and displayedLevels then keeps the floor values.
    if (m_levels)
        connect(m_levels, &VoiceprintLevels::changed, this, qOverload<>(&QWidget::update));
    VexoThemeScope::follow(this, [this] { update(); });
    followWindowTexts(this, [this] { applyAccessibleName(); });
    applyAccessibleName();
}

// Setting the current state again returns early, so a running motion isn't thrown back to its
// start. A real change restarts the timer first, because both motion formulas count from it.
void VexoVoiceprintWaveform::setState(VexoVoiceprintWaveformState state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_elapsed.restart();
    applyAccessibleName();
    syncAnimation();
    update();
}

void VexoVoiceprintWaveform::applyAccessibleName()
{
    const S s = windowTexts(this);
    setAccessibleName(s.voiceprintWaveformA11y(stateName(s, m_state)));
}

bool VexoVoiceprintWaveform::movesOnItsOwn() const
{
    return m_state == VexoVoiceprintWaveformState::ambient || m_state == VexoVoiceprintWaveformState::previewing;
}

// Needs m_state already updated. The constructor doesn't call it: a new widget is not visible yet,
// and showEvent attaches the clock when it becomes so.
void VexoVoiceprintWaveform::syncAnimation()
{
    if (movesOnItsOwn() && isVisible())
        m_frameClock.attach();
    else
        m_frameClock.detach();
}

void VexoVoiceprintWaveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncAnimation();
}

void VexoVoiceprintWaveform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // No state check is needed, since a hidden widget has no frames to draw; showEvent attaches
    // again if the state still moves.
    m_frameClock.detach();
}

// Every bar starts at the floor level, which is what idle and recording show without a levels
// object. The moving states ignore the given levels and depend only on the time since the last
// state change.
VoiceprintLevelArray VexoVoiceprintWaveform::displayedLevels() const
{
    VoiceprintLevelArray out;
    out.fill(kVoiceprintFloorLevel);
    const double t = double(m_elapsed.elapsed());
    const double range = 1.0 - kVoiceprintFloorLevel;
    switch (m_state) {
    case VexoVoiceprintWaveformState::ambient:
        // A low wave drifting across the bars.
        for (int i = 0; i < kVoiceprintBarCount; ++i)
            out[std::size_t(i)] = kVoiceprintFloorLevel
                                  + 0.35 * range * (0.5 + 0.5 * std::sin(2 * kPi * t / kAmbientPeriodMs + i * 0.55));
        break;
    case VexoVoiceprintWaveformState::previewing: {
        // Playback swelling from the middle, like the bounce motion of live input.
        const VoiceprintLevelArray &profile = voiceprintBounceProfile();
        for (int i = 0; i < kVoiceprintBarCount; ++i) {
            // The beat stays between 0.45 and 1, so bars never collapse fully. The absolute value
            // folds the sine, so each bar peaks twice per period, every 350 ms; the 0.9 step per
            // bar staggers the peaks.
            const double beat = 0.45 + 0.55 * std::fabs(std::sin(2 * kPi * t / kPreviewPeriodMs + i * 0.9));
            out[std::size_t(i)] = kVoiceprintFloorLevel + range * profile[std::size_t(i)] * beat;
        }
        break;
    }
    case VexoVoiceprintWaveformState::idle:
    case VexoVoiceprintWaveformState::recording:
        if (m_levels)
            out = m_levels->levels();
        break;
    }
    return out;
}

// With 17 bars the row is 33 slots wide, 17 bars and 16 gaps. A width of 66 gives slots of 2 and a
// row that fills it; a width of 200 caps them at 3, so the row takes 99 and starts at 50.5. Below
// 33 the slot stays at 1, left goes negative and the outer bars are cut off.
std::array<QRectF, kVoiceprintBarCount> VexoVoiceprintWaveform::barRects(const VoiceprintLevelArray &levels) const
{
    std::array<QRectF, kVoiceprintBarCount> rects;
    // Bars and gaps of equal width, the row centred in the widget.
    const double slot = std::max(1.0, std::min(double(kBarWidth), width() / (2.0 * kVoiceprintBarCount - 1)));
    const double total = slot * (2 * kVoiceprintBarCount - 1);
    const double left = (width() - total) / 2;
    for (int i = 0; i < kVoiceprintBarCount; ++i) {
        const double level = std::clamp(levels[std::size_t(i)], 0.0, 1.0);
        // A bar is at least as tall as it is wide, so with the rounded corners a silent level
        // shows as a dot instead of vanishing.
        const double h = std::max(slot, level * height());
        rects[std::size_t(i)] = QRectF(left + i * 2 * slot, (height() - h) / 2, slot, h);
    }
    return rects;
}

VexoColor VexoVoiceprintWaveform::barColor() const
{
    const VexoColors &c = vexo(this);
    // Idle ignores the tone; the other three states all use it.
    if (m_state == VexoVoiceprintWaveformState::idle)
        return c.textTertiary;
    return m_tone == VexoVoiceprintTone::accent ? c.actionAccent : c.textPrimary;
}

QSize VexoVoiceprintWaveform::sizeHint() const
{
    // The width at which bars reach their full 3 pixels: 3 * 33 = 99 for 17 bars.
    return {kBarWidth * (2 * kVoiceprintBarCount - 1), kDefaultHeight};
}

void VexoVoiceprintWaveform::paintEvent(QPaintEvent *)
{
    // Idle and recording skip the clock, as their repaints come from the levels.
    if (movesOnItsOwn())
        m_frameClock.follow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(barColor().toQColor());
    for (const QRectF &r : barRects(displayedLevels()))
        p.drawRoundedRect(r, r.width() / 2, r.width() / 2);
}

} // namespace vexo
