#pragma once

#include <QByteArray>

namespace vexo {

// Keeps one mixer source in step with the mixer's tick clock. Two capture clocks never run at
// exactly the same rate: a source a few hundred ppm fast piles up seconds of backlog over a long
// meeting, one that is slow runs dry. Every 50 ticks the lowest backlog seen before a take is
// compared with a band of 30..60 ms; outside it, the following blocks take one sample more or less
// than a block (several while the backlog is far off) and are stretched back to block length by
// linear interpolation, so corrections are spread thinly and never click.
class PcmDriftCompensator
{
public:
    static constexpr int kBlockSamples = 320;
    static constexpr int kWindowTicks = 50;
    static constexpr int kLowSamples = 480;
    static constexpr int kTargetSamples = 640;
    static constexpr int kHighSamples = 960;
    // Beyond this distance from the target the backlog is worked off faster.
    static constexpr int kFarSamples = 1600;
    static constexpr int kFarCorrectionPerTick = 4;

    // The samples the next block should take from a source holding heldSamples. Call once per tick
    // of an active source, before taking.
    [[nodiscard]] int samplesToTake(qsizetype heldSamples);
    // The block of samplesToTake samples was taken.
    void taken(int samples);
    void reset();

    [[nodiscard]] qint64 droppedSamples() const { return m_dropped; }
    [[nodiscard]] qint64 repeatedSamples() const { return m_repeated; }

    // in (whole samples) stretched or squeezed to outSamples by linear interpolation; the first and
    // last samples are kept, so consecutive blocks join without a step.
    [[nodiscard]] static QByteArray fitToLength(const QByteArray &in, int outSamples);

private:
    void planNextWindow();

    int m_ticks = 0;
    qsizetype m_lowWater = -1;
    // Positive: samples still to drop; negative: still to repeat.
    int m_pending = 0;
    int m_perTick = 1;
    qint64 m_dropped = 0;
    qint64 m_repeated = 0;
};

} // namespace vexo
