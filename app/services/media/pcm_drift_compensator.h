#pragma once

#include <QByteArray>

namespace vexo {

// Keeps one mixer source in step with the mixer's tick clock. Two capture clocks never agree
// exactly: a source a few hundred ppm fast piles up seconds of backlog over a long meeting, a slow
// one runs dry and gets holes of silence, and either shifts it against the other source until the
// echo leaves the canceller's search window.
//
// Bursty delivery is not drift, so the two are measured apart, once per window of 50 ticks:
// - the age of the oldest held sample is the ring level right after a delivery (its newest sample
//   is fresh), the floor is the level before a take;
// - the jitter allowance is the largest recent gap between the two (a burst), decaying slowly;
// - the long-run drift is the integral of a slow PI loop that steers the age to a target.
// Corrections are single samples spread over many ticks, and none in the first windows, so a
// source's start-up and its bursts never bend the audio. Event-loop thread only.
class PcmDriftCompensator
{
public:
    static constexpr int kBlockSamples = 320;
    static constexpr int kWindowTicks = 50;
    // The floor kept before a take: the block itself and one more.
    static constexpr int kSafetySamples = 2 * kBlockSamples;
    static constexpr int kSettleWindows = 10;

    // After a delivery, with the samples the ring now holds.
    void delivered(qsizetype heldSamples);
    // The samples the next block should take from a ring holding heldSamples: one more than a
    // block to drop a sample, one fewer to repeat one. Call once per tick of an active source.
    [[nodiscard]] int samplesToTake(qsizetype heldSamples);
    // The block was taken with `samples` samples (0: the ring was short).
    void taken(int samples);
    void reset();

    // Age the mixer steers this source to; the mixer aligns both sources on the larger need.
    void setTargetAge(qsizetype samples) { m_targetAge = samples; }
    // The age this source needs so its floor stays above the safety margin through its bursts.
    [[nodiscard]] qsizetype requiredAge() const { return m_jitter + kSafetySamples; }
    // Whether the source delivered in the last full window.
    [[nodiscard]] bool delivering() const { return m_delivering; }
    [[nodiscard]] qsizetype jitterAllowance() const { return m_jitter; }
    // Long-run estimate: samples per second the source delivers beyond the tick clock.
    [[nodiscard]] double driftSamplesPerSecond() const { return m_integral; }
    [[nodiscard]] qint64 droppedSamples() const { return m_dropped; }
    [[nodiscard]] qint64 repeatedSamples() const { return m_repeated; }

    // A block of in.size() / 2 samples (one more or one fewer than outSamples) fitted to
    // outSamples: two middle samples merged into their mean, or their mean inserted between them.
    [[nodiscard]] static QByteArray fitToLength(const QByteArray &in, int outSamples);

private:
    void closeWindow();

    // Current window.
    int m_ticks = 0;
    int m_deliveries = 0;
    qsizetype m_windowAge = 0;
    qsizetype m_windowFloor = -1;
    // Across windows.
    int m_windows = 0;
    bool m_delivering = false;
    qsizetype m_jitter = 0;
    double m_age = -1;
    qsizetype m_targetAge = kSafetySamples;
    double m_integral = 0;
    // Samples per tick still to drop (positive) or repeat (negative).
    double m_perTick = 0;
    double m_owed = 0;
    qint64 m_dropped = 0;
    qint64 m_repeated = 0;
};

} // namespace vexo
