#pragma once

#include "services/media/pcm_drift_compensator.h"
#include "services/media/pcm_ring_buffer.h"
#include "services/media/reference_echo_canceller.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// Mixes system audio (A) and microphone (B) into 20 ms blocks. Ticks are counted against elapsed
// time, so a late timer works off every block that fell due instead of letting the rings grow, and
// each source is held in step with that clock by its PcmDriftCompensator: both rings stay a few
// blocks long and, in a dual run, their oldest samples are kept the same age, so the echo stays
// where the canceller looks for it. The loopback's deliveries (the microphone's when it records
// alone) run the due ticks, a timer only those of a stalled source. Event-loop thread only.
class DualPcmStreamMixer : public QObject
{
    Q_OBJECT

public:
    using ChunkCallback = std::function<void(const QByteArray &)>;
    using Clock = std::function<qint64()>;

    static constexpr int kSampleRate = 16000;
    static constexpr int kTickIntervalMs = 20;
    static constexpr int kBlockBytes = kSampleRate * kTickIntervalMs / 1000 * 2;

    // clock gives monotonic milliseconds; a default steady clock is used when none is given.
    DualPcmStreamMixer(bool micActive, ChunkCallback onMixedChunk, bool systemActive, Clock clock = {},
                       QObject *parent = nullptr);
    ~DualPcmStreamMixer() override;

    void start();
    // Works off the blocks due up to now, then mixes out everything the active sources still hold
    // (the last block padded with silence), then stops; drops the canceller.
    void stop();
    void clear();

    void pushSystem(const QByteArray &chunk);
    void pushMic(const QByteArray &chunk);

    // A microphone that comes back is a new stream on its own clock.
    void setMicActive(bool active);
    [[nodiscard]] bool micActive() const { return m_micActive; }
    [[nodiscard]] bool systemActive() const { return m_systemActive; }
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] const ReferenceEchoCanceller *echoCanceller() const { return m_echoCanceller.get(); }
    [[nodiscard]] const PcmRingBuffer &systemRing() const { return m_systemRing; }
    [[nodiscard]] const PcmRingBuffer &micRing() const { return m_micRing; }
    [[nodiscard]] const PcmDriftCompensator &systemDrift() const { return m_systemDrift; }
    [[nodiscard]] const PcmDriftCompensator &micDrift() const { return m_micDrift; }
    // Dual blocks in which one source had nothing and silence stood in for it.
    [[nodiscard]] qint64 silenceFilledBlocks() const { return m_silenceFilledBlocks; }

    // Runs every tick that fell due since start by the clock. The driving source's deliveries and
    // the backstop timer call it; tests call it after moving their clock.
    void processDueTicks();
    // One tick of the mixing rule, regardless of time. Returns false when no ring held a block.
    bool tick();

private:
    void emitChunk(const QByteArray &block);
    // The driving source delivered: its due ticks now, and the backstop pushed back.
    void tickOnDelivery();
    // One block of a source with its drift correction; nothing when the ring holds too little.
    [[nodiscard]] static std::optional<QByteArray> takeBlock(PcmRingBuffer &ring, PcmDriftCompensator &drift);
    void alignTargets();
    void flush();

    bool m_micActive;
    bool m_systemActive;
    ChunkCallback m_onMixedChunk;
    Clock m_clock;
    PcmRingBuffer m_systemRing;
    PcmRingBuffer m_micRing;
    PcmDriftCompensator m_systemDrift;
    PcmDriftCompensator m_micDrift;
    std::unique_ptr<ReferenceEchoCanceller> m_echoCanceller;
    QTimer m_timer;
    bool m_running = false;
    qint64 m_startMs = 0;
    qint64 m_ticksDone = 0;
    qint64 m_silenceFilledBlocks = 0;
};

} // namespace vexo
