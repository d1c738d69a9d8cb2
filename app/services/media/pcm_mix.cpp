#include "services/media/pcm_mix.h"

#include "services/media/pcm_level.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo {

namespace {

#if defined(__SSE2__)
// Eight PCM16 samples as four pairs of doubles, in order.
void widen(__m128i samples, __m128d out[4])
{
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16);
    out[0] = _mm_cvtepi32_pd(low);
    out[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(low, 0xEE));
    out[2] = _mm_cvtepi32_pd(high);
    out[3] = _mm_cvtepi32_pd(_mm_shuffle_epi32(high, 0xEE));
}
#endif

} // namespace

void pcm16FromUnitsInRange(const double *units, qsizetype count, char *out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // pcm16FromUnitInRange on two lanes at a time: half with the sample's sign added, then truncated.
    const __m128d scale = _mm_set1_pd(32767.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d sign = _mm_set1_pd(-0.0);
    for (; i + 8 <= count; i += 8) {
        __m128i whole[4];
        for (int j = 0; j < 4; ++j) {
            const __m128d scaled = _mm_mul_pd(_mm_loadu_pd(units + i + 2 * j), scale);
            whole[j] = _mm_cvttpd_epi32(_mm_add_pd(scaled, _mm_or_pd(_mm_and_pd(scaled, sign), half)));
        }
        const __m128i low = _mm_unpacklo_epi64(whole[0], whole[1]);
        const __m128i high = _mm_unpacklo_epi64(whole[2], whole[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i * 2), _mm_packs_epi32(low, high));
    }
#endif
    for (; i < count; ++i)
        writePcm16(out, i, pcm16FromUnitInRange(units[i]));
}

QByteArray mixPcm16(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size()) & ~qsizetype(1);
    if (n < 2)
        return {};
    QByteArray out(n, Qt::Uninitialized);
    const qsizetype count = n / 2;
    const char *first = a.constData();
    const char *second = b.constData();
    // Two PCM16 samples always give a finite sum below 2 in size, so the soft limit stays inside
    // (-1, 1) and needs neither the finiteness check nor the clamp of pcm16FromUnit: the same result,
    // in a block of straight-line arithmetic.
    constexpr qsizetype kBlock = 64;
    double mixed[kBlock];
    for (qsizetype from = 0; from < count; from += kBlock) {
        const qsizetype size = std::min(kBlock, count - from);
        qsizetype i = 0;
#if defined(__SSE2__)
        // The same arithmetic, two lanes at a time; a division by 32768 is a product with its exact
        // inverse.
        const __m128d unit = _mm_set1_pd(1.0 / 32768.0);
        const __m128d attenuation = _mm_set1_pd(0.85);
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d sign = _mm_set1_pd(-0.0);
        for (; i + 8 <= size; i += 8) {
            __m128d system[4];
            __m128d mic[4];
            widen(_mm_loadu_si128(reinterpret_cast<const __m128i *>(first + (from + i) * 2)), system);
            widen(_mm_loadu_si128(reinterpret_cast<const __m128i *>(second + (from + i) * 2)), mic);
            for (int j = 0; j < 4; ++j) {
                const __m128d x = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(system[j], unit), attenuation), _mm_mul_pd(mic[j], unit));
                _mm_storeu_pd(mixed + i + 2 * j, _mm_div_pd(x, _mm_add_pd(_mm_andnot_pd(sign, x), one)));
            }
        }
#endif
        for (; i < size; ++i) {
            const double x = readPcm16(first, from + i) / 32768.0 * 0.85 + readPcm16(second, from + i) / 32768.0;
            mixed[i] = x / (std::abs(x) + 1.0);
        }
        pcm16FromUnitsInRange(mixed, size, out.data() + from * 2);
    }
    return out;
}

} // namespace vexo
