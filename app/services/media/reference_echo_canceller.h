#pragma once

#include <QByteArray>

#include <vector>

namespace vexo {

// Subtracts a delayed, scaled copy of the system audio from the microphone. The delay is found by
// normalised correlation every 50 blocks; the gain follows the least-squares target slowly.
class ReferenceEchoCanceller
{
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kInitialDelayMs = 40;
    static constexpr int kMinDelayMs = 15;
    static constexpr int kMaxDelayMs = 120;
    static constexpr double kGainAdaptRate = 0.08;
    static constexpr double kMaxSubtractionGain = 0.92;
    static constexpr double kEnergyFloor = 1e-5;
    static constexpr int kDelaySearchInterval = 50;
    static constexpr double kInitialSubtractionGain = 0.55;

    ReferenceEchoCanceller();

    // The microphone block with the echo of the system block removed; n = shorter length, even.
    [[nodiscard]] QByteArray cancelMicEcho(const QByteArray &system, const QByteArray &mic);
    // mixPcm16 of the system block and the cancelled microphone block.
    [[nodiscard]] QByteArray mixWithCancellation(const QByteArray &system, const QByteArray &mic);
    void reset();

    [[nodiscard]] int delaySamples() const { return m_delaySamples; }
    [[nodiscard]] int minDelaySamples() const { return m_minDelaySamples; }
    [[nodiscard]] int maxDelaySamples() const { return m_maxDelaySamples; }
    [[nodiscard]] double subtractionGain() const { return m_subtractionGain; }
    [[nodiscard]] qint64 processedChunks() const { return m_processedChunks; }
    [[nodiscard]] qsizetype historyCapacity() const { return qsizetype(m_history.size()); }

private:
    void ensureHistory(qsizetype needed);
    void updateDelay(const float *ref, const float *mic, int count, qsizetype p);
    void adaptGain(const float *mic, const float *delayed, int count);

    int m_delaySamples;
    int m_minDelaySamples;
    int m_maxDelaySamples;
    std::vector<float> m_history;
    qsizetype m_historyWritePos = 0;
    double m_subtractionGain;
    qint64 m_processedChunks = 0;
    qint64 m_referenceSamplesWritten = 0;
    // Working arrays reused across blocks.
    std::vector<float> m_ref;
    std::vector<float> m_mic;
    std::vector<float> m_delayed;
    std::vector<float> m_window;
    std::vector<double> m_cross;
    std::vector<double> m_cancelled;
};

} // namespace vexo
