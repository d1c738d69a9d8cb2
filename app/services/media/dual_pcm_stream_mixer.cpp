#include "services/media/dual_pcm_stream_mixer.h"

#include "common/async_context.h"

#include "services/media/pcm_level.h"
#include "services/media/pcm_mix.h"

#include <QElapsedTimer>

#include <algorithm>

namespace vexo {

namespace {

// The loopback (or, alone, the microphone) drives the ticks: each of its deliveries works off the
// ticks due by the clock in the wake-up that brought it, so the mixer wakes the event loop itself
// only when that source stalls. The backstop spans two of the 320 ms batches a recording's
// connections hand over (a source delivering more often only pushes it back sooner).
constexpr int kBackstopIntervalMs = 32 * DualPcmStreamMixer::kTickIntervalMs;

} // namespace

DualPcmStreamMixer::DualPcmStreamMixer(bool micActive, ChunkCallback onMixedChunk, bool systemActive, Clock clock,
                                       QObject *parent)
    : QObject(parent)
    , m_micActive(micActive)
    , m_systemActive(systemActive)
    , m_onMixedChunk(std::move(onMixedChunk))
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        m_clock = [elapsed] { return elapsed->elapsed(); };
    }
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kBackstopIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DualPcmStreamMixer::processDueTicks);
    // Its ticks hand the recording its frames: they belong to whoever started the capture.
    noteTimerMade(m_timer);
}

DualPcmStreamMixer::~DualPcmStreamMixer() = default;

void DualPcmStreamMixer::start()
{
    if (m_running)
        return;
    m_running = true;
    if (m_micActive && m_systemActive) {
        if (!m_echoCanceller)
            m_echoCanceller = std::make_unique<ReferenceEchoCanceller>();
    } else {
        m_echoCanceller.reset();
    }
    m_startMs = m_clock();
    m_ticksDone = 0;
    m_timer.start();
}

void DualPcmStreamMixer::stop()
{
    if (m_running) {
        processDueTicks();
        flush();
    }
    m_timer.stop();
    m_running = false;
    m_echoCanceller.reset();
}

void DualPcmStreamMixer::pushSystem(const QByteArray &chunk)
{
    m_systemRing.push(chunk);
    if (chunk.isEmpty())
        return;
    m_systemDrift.delivered(m_systemRing.size() / 2);
    if (m_systemActive)
        tickOnDelivery();
}

void DualPcmStreamMixer::pushMic(const QByteArray &chunk)
{
    m_micRing.push(chunk);
    if (chunk.isEmpty())
        return;
    m_micDrift.delivered(m_micRing.size() / 2);
    if (!m_systemActive)
        tickOnDelivery();
}

void DualPcmStreamMixer::tickOnDelivery()
{
    if (!m_running)
        return;
    processDueTicks();
    m_timer.start();
}

void DualPcmStreamMixer::setMicActive(bool active)
{
    if (active && !m_micActive)
        m_micDrift.reset();
    m_micActive = active;
}

void DualPcmStreamMixer::clear()
{
    m_systemRing.clear();
    m_micRing.clear();
    m_systemDrift.reset();
    m_micDrift.reset();
    if (m_echoCanceller)
        m_echoCanceller->reset();
}

void DualPcmStreamMixer::processDueTicks()
{
    if (!m_running)
        return;
    const qint64 due = (m_clock() - m_startMs) / kTickIntervalMs;
    while (m_ticksDone < due) {
        ++m_ticksDone;
        // Once both rings are dry the remaining due ticks have nothing to take.
        if (!tick()) {
            m_ticksDone = due;
            break;
        }
    }
}

std::optional<QByteArray> DualPcmStreamMixer::takeBlock(PcmRingBuffer &ring, PcmDriftCompensator &drift)
{
    const int want = drift.samplesToTake(ring.size() / 2);
    std::optional<QByteArray> block = ring.take(qsizetype(want) * 2);
    drift.taken(block ? want : 0);
    if (!block || want == PcmDriftCompensator::kBlockSamples)
        return block;
    return PcmDriftCompensator::fitToLength(*block, PcmDriftCompensator::kBlockSamples);
}

void DualPcmStreamMixer::alignTargets()
{
    // Each source needs an age that covers its own bursts; in a dual run both are held at the
    // larger need, so a sample and the echo it causes meet in the canceller.
    const bool dual = m_micActive && m_systemActive;
    const qsizetype system = m_systemDrift.requiredAge();
    const qsizetype mic = m_micDrift.requiredAge();
    qsizetype shared = 0;
    if (dual && m_systemDrift.delivering())
        shared = std::max(shared, system);
    if (dual && m_micDrift.delivering())
        shared = std::max(shared, mic);
    m_systemDrift.setTargetAge(shared > 0 ? shared : system);
    m_micDrift.setTargetAge(shared > 0 ? shared : mic);
}

bool DualPcmStreamMixer::tick()
{
    if (!m_micActive && !m_systemActive)
        return false;
    alignTargets();
    if (m_micActive != m_systemActive) {
        auto block = m_systemActive ? takeBlock(m_systemRing, m_systemDrift) : takeBlock(m_micRing, m_micDrift);
        if (!block)
            return false;
        emitChunk(passthroughPcm16(*block));
        return true;
    }
    auto system = takeBlock(m_systemRing, m_systemDrift);
    auto mic = takeBlock(m_micRing, m_micDrift);
    if (!system && !mic)
        return false;
    if (!system || !mic) {
        ++m_silenceFilledBlocks;
        const QByteArray silence(kBlockBytes, '\0');
        emitChunk(mixPcm16(system ? *system : silence, mic ? *mic : silence));
        return true;
    }
    if (!m_echoCanceller)
        m_echoCanceller = std::make_unique<ReferenceEchoCanceller>();
    emitChunk(m_echoCanceller->mixWithCancellation(*system, *mic));
    return true;
}

void DualPcmStreamMixer::flush()
{
    // Nothing the sources delivered is dropped at the end of a run.
    auto rest = [](PcmRingBuffer &ring, bool active) -> QByteArray {
        if (!active || ring.size() < 2)
            return {};
        QByteArray block = *ring.take(std::min(ring.size(), qsizetype(kBlockBytes)) & ~qsizetype(1));
        return block.size() < kBlockBytes ? block + QByteArray(kBlockBytes - block.size(), '\0') : block;
    };
    for (;;) {
        const QByteArray system = rest(m_systemRing, m_systemActive);
        const QByteArray mic = rest(m_micRing, m_micActive);
        if (system.isEmpty() && mic.isEmpty())
            return;
        if (system.isEmpty() || mic.isEmpty()) {
            const QByteArray &only = system.isEmpty() ? mic : system;
            if (m_micActive != m_systemActive)
                emitChunk(passthroughPcm16(only));
            else
                emitChunk(mixPcm16(system.isEmpty() ? QByteArray(kBlockBytes, '\0') : system,
                                   mic.isEmpty() ? QByteArray(kBlockBytes, '\0') : mic));
        } else if (m_echoCanceller) {
            emitChunk(m_echoCanceller->mixWithCancellation(system, mic));
        } else {
            emitChunk(mixPcm16(system, mic));
        }
    }
}

void DualPcmStreamMixer::emitChunk(const QByteArray &block)
{
    if (m_onMixedChunk && !block.isEmpty())
        m_onMixedChunk(block);
}

} // namespace vexo
