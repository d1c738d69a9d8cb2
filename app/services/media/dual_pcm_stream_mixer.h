#pragma once

#include "services/media/pcm_ring_buffer.h"
#include "services/media/reference_echo_canceller.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vexo {

// Mixes system audio (A) and microphone (B) into 20 ms blocks. Ticks are counted against elapsed
// time, so a late timer works off every block that fell due instead of letting the rings grow.
// Event-loop thread only.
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

    void pushSystem(const QByteArray &chunk) { m_systemRing.push(chunk); }
    void pushMic(const QByteArray &chunk) { m_micRing.push(chunk); }

    void setMicActive(bool active) { m_micActive = active; }
    [[nodiscard]] bool micActive() const { return m_micActive; }
    [[nodiscard]] bool systemActive() const { return m_systemActive; }
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] const ReferenceEchoCanceller *echoCanceller() const { return m_echoCanceller.get(); }
    [[nodiscard]] const PcmRingBuffer &systemRing() const { return m_systemRing; }
    [[nodiscard]] const PcmRingBuffer &micRing() const { return m_micRing; }

    // Runs every tick that fell due since start by the clock. The timer calls it; tests call it
    // after moving their clock.
    void processDueTicks();
    // One tick of the mixing rule, regardless of time. Returns false when no ring held a block.
    bool tick();

private:
    void emitChunk(const QByteArray &block);
    void flush();

    bool m_micActive;
    bool m_systemActive;
    ChunkCallback m_onMixedChunk;
    Clock m_clock;
    PcmRingBuffer m_systemRing;
    PcmRingBuffer m_micRing;
    std::unique_ptr<ReferenceEchoCanceller> m_echoCanceller;
    QTimer m_timer;
    bool m_running = false;
    qint64 m_startMs = 0;
    qint64 m_ticksDone = 0;
};

} // namespace vexo
