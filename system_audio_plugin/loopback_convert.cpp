/*
 * Turns packets of interleaved samples into mono 16-bit samples and cuts these into chunks of
 * fixed length at a target rate. appendPacketAsMono adds to a vector, which can be the resampler's
 * pending samples; takeChunk then removes one chunk's worth from the front and interpolates it to
 * the output length.
 */
#include "system_audio_plugin/loopback_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexo_desktop {

using vexo::audio::SampleEncoding;

// Returns false for an unknown format before out is touched. Silent packets and null data add one
// zero per frame, so the timing of the sound is kept.
bool appendPacketAsMono(const char *data, qsizetype frames, const vexo::audio::StreamFormat &format, bool silent,
                        std::vector<int16_t> &out)
{
    const int channels = format.channels;
    const bool known = (format.encoding == SampleEncoding::Pcm16 && format.bitsPerSample == 16)
        || (format.encoding == SampleEncoding::Float32 && format.bitsPerSample == 32)
        || (format.encoding == SampleEncoding::Pcm32 && format.bitsPerSample == 32);
    if (!known || channels < 1)
        return false;
    const size_t start = out.size();
    if (silent || !data) {
        out.resize(start + size_t(frames), 0);
        return true;
    }
    out.resize(start + size_t(frames));
    int16_t *dst = out.data() + start;
    switch (format.encoding) {
    case SampleEncoding::Pcm16:
        for (qsizetype f = 0; f < frames; ++f) {
            int32_t sum = 0;
            for (int c = 0; c < channels; ++c) {
                int16_t v;
                std::memcpy(&v, data + (f * channels + c) * 2, 2);
                sum += v;
            }
            // The mean is rounded towards zero: 100 and -103 add up to -3 and give -1.
            dst[f] = int16_t(channels < 2 ? sum : sum / channels);
        }
        break;
    case SampleEncoding::Float32:
        for (qsizetype f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) {
                float v;
                std::memcpy(&v, data + (f * channels + c) * 4, 4);
                sum += v;
            }
            float mean = sum / float(channels);
            // Floats may go beyond full scale, and the cast to 16 bits needs a value in range. A
            // mean of 0.5 becomes 16383, one of 1.4 becomes 32767.
            mean = std::max(std::min(mean, 1.0f), -1.0f);
            dst[f] = int16_t(double(mean) * 32767.0);
        }
        break;
    case SampleEncoding::Pcm32:
        // Integer samples keep their top 16 bits; reading them as floats would give noise or NaN.
        for (qsizetype f = 0; f < frames; ++f) {
            // Two full-scale 32-bit samples already overflow 32 bits, hence the wider sum.
            int64_t sum = 0;
            for (int c = 0; c < channels; ++c) {
                int32_t v;
                std::memcpy(&v, data + (f * channels + c) * 4, 4);
                sum += v;
            }
            // Dividing by 65536 keeps the top half: 1073741824 becomes 16384.
            dst[f] = int16_t((sum / channels) / 65536);
        }
        break;
    case SampleEncoding::Other:
        break;
    }
    return true;
}

LoopbackResampler::LoopbackResampler(int sourceRate, int targetRate, int chunkMs)
    : m_sourceRate(sourceRate)
    , m_targetRate(targetRate)
    , m_chunk(int(qint64(chunkMs) * targetRate / 1000))
{
    setSourceRate(sourceRate);
}

void LoopbackResampler::setSourceRate(int sourceRate)
{
    m_sourceRate = sourceRate;
    // Source samples per chunk, rounded up so that the input covers the whole chunk. For 320
    // output samples at 16000 Hz, a 48000 Hz source needs 960, and one at 11025 Hz needs 221
    // instead of 220.5.
    m_needed = m_targetRate > 0 ? qsizetype(std::ceil(double(sourceRate) * m_chunk / double(m_targetRate))) : 0;
}

// The output length is always m_chunk samples. With fewer pending samples than needed, those
// present are stretched over the chunk; with none, it stays silent.
QByteArray LoopbackResampler::takeChunk()
{
    const qsizetype needed = std::min<qsizetype>(m_needed, qsizetype(m_pending.size()));
    m_taken.assign(m_pending.begin(), m_pending.begin() + needed);
    m_pending.erase(m_pending.begin(), m_pending.begin() + needed);

    QByteArray out(qsizetype(m_chunk) * 2, '\0');
    const auto size = qsizetype(m_taken.size());
    if (size > 0 && m_sourceRate != 0 && m_targetRate != 0 && m_chunk != 0) {
        // Distance in source samples between two outputs. 960 samples for 320 outputs give 3, so
        // every third sample is taken; 221 give about 0.69, so most outputs lie between two
        // samples.
        const double step = double(size) / double(m_chunk);
        auto *bytes = reinterpret_cast<unsigned char *>(out.data());
        for (int i = 0; i < m_chunk; ++i) {
            const double x = i * step;
            const auto k = qsizetype(x);
            const double a = m_taken[size_t(std::min(k, size - 1))];
            // The neighbour is held at the last sample, because near the end k + 1 can point one
            // past it: with 221 samples, output 319 has k = 220.
            const double b = m_taken[size_t(std::min(k + 1, size - 1))];
            const auto v = uint16_t(int16_t(a + (b - a) * (x - double(k))));
            // Low byte first, so the chunk is little-endian whatever the machine's own byte order.
            bytes[2 * i] = uint8_t(v & 0xff);
            bytes[2 * i + 1] = uint8_t(v >> 8);
        }
    }
    return out;
}

} // namespace vexo_desktop
