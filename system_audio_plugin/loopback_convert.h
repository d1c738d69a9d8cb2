#pragma once

#include "platform/audio/audio_system.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vexo_desktop {

// Appends one mono sample per frame of an interleaved packet. Returns false, appending nothing,
// for a format it cannot read; a silent packet (or no data) appends zeros of the right length.
[[nodiscard]] bool appendPacketAsMono(const char *data, qsizetype frames, const vexo::audio::StreamFormat &format,
                                      bool silent, std::vector<int16_t> &out);

// Linear resampling of pending source samples into fixed chunks of chunk_ms at the target rate.
class LoopbackResampler
{
public:
    LoopbackResampler(int sourceRate, int targetRate, int chunkMs);

    [[nodiscard]] int chunkSamples() const { return m_chunk; }
    // Source samples each chunk consumes: ceil(source rate x chunk / target rate).
    [[nodiscard]] qsizetype neededSamples() const { return m_needed; }
    // The source rate changes when the stream re-binds to another device; pending samples stay.
    void setSourceRate(int sourceRate);
    [[nodiscard]] std::vector<int16_t> &pending() { return m_pending; }
    [[nodiscard]] bool hasChunk() const { return qsizetype(m_pending.size()) >= m_needed && m_needed > 0; }
    // Consumes neededSamples() and returns one chunk of 2 x chunk bytes, little-endian.
    [[nodiscard]] QByteArray takeChunk();

private:
    int m_sourceRate;
    int m_targetRate;
    int m_chunk;
    qsizetype m_needed = 0;
    std::vector<int16_t> m_pending;
    std::vector<int16_t> m_taken;
};

} // namespace vexo_desktop
