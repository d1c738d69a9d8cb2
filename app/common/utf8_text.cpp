#include "common/utf8_text.h"

#include <QStringDecoder>

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>

namespace vexo {

namespace {

[[nodiscard]] inline bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// How many bytes from in on are ASCII.
std::ptrdiff_t asciiPrefix(const uchar *in, const uchar *end)
{
    const uchar *at = in;
#if defined(__SSE2__)
    for (; end - at >= 16; at += 16) {
        const unsigned high = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at))));
        if (high)
            return at - in + std::countr_zero(high);
    }
#endif
    if (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        if (const std::uint64_t high = word & 0x8080808080808080ULL)
            return at - in + std::countr_zero(high) / 8;
        at += 8;
    }
    while (at != end && *at < 0x80)
        ++at;
    return at - in;
}

#if defined(__x86_64__)
bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Four three-byte characters at a time while they are well-formed and sixteen bytes can be read: each
// character's bytes are gathered into a lane of its own, checked and folded into its code point there.
// Stops before the first block that holds anything else, and returns where it stopped.
__attribute__((target("ssse3"))) const uchar *decodeThreeByteBlocks(const uchar *in, const uchar *end, char16_t *&out)
{
    // Lane i holds the bytes of character i as third | second << 8 | lead << 16.
    const __m128i gather = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i narrow = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i shapeMask = _mm_set1_epi32(0x00F0C0C0);
    const __m128i shape = _mm_set1_epi32(0x00E08080);
    while (end - in >= 16) {
        const __m128i lanes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), gather);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(lanes, shapeMask), shape)) != 0xFFFF)
            break;
        const __m128i point = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi32(0x3F)), _mm_and_si128(_mm_srli_epi32(lanes, 2), _mm_set1_epi32(0xFC0))),
            _mm_and_si128(_mm_srli_epi32(lanes, 4), _mm_set1_epi32(0xF000)));
        // Overlong forms and surrogates are left to the checks one character at a time.
        const __m128i overlong = _mm_cmplt_epi32(point, _mm_set1_epi32(0x800));
        const __m128i surrogate = _mm_cmpeq_epi32(_mm_and_si128(point, _mm_set1_epi32(0xF800)), _mm_set1_epi32(0xD800));
        if (_mm_movemask_epi8(_mm_or_si128(overlong, surrogate)))
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(point, narrow));
        in += 12;
        out += 4;
    }
    return in;
}
#endif

// Decodes well-formed UTF-8 into out, which has room for one unit per byte; the end of what was
// written, or nullptr at the first malformed sequence (overlong forms, surrogates and code points past
// U+10FFFF included, as Qt's decoder treats them).
char16_t *decodeWellFormed(const uchar *in, const uchar *end, char16_t *out)
{
    while (in != end) {
        const uchar lead = *in;
        if (lead < 0x80) {
#if defined(__SSE2__)
            // A run of ASCII is widened sixteen or eight bytes at a time. Each byte gives at most one unit,
            // so writing that many stays inside the room while that many bytes are left.
            const __m128i zero = _mm_setzero_si128();
            if (end - in >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
                const unsigned high = unsigned(_mm_movemask_epi8(bytes));
                const int ascii = high ? std::countr_zero(high) : 16;
                in += ascii;
                out += ascii;
                continue;
            }
            if (end - in >= 8) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
                const unsigned high = unsigned(_mm_movemask_epi8(bytes)) & 0xFFu;
                const int ascii = high ? std::countr_zero(high) : 8;
                in += ascii;
                out += ascii;
                continue;
            }
#endif
            *out++ = lead;
            ++in;
            continue;
        }
        // Three-byte characters (Chinese, Japanese, Korean and most punctuation around them) come in
        // runs: they are decoded in a loop of their own.
        if ((lead & 0xF0) == 0xE0) {
#if defined(__x86_64__)
            if (end - in >= 16 && hasSsse3()) {
                in = decodeThreeByteBlocks(in, end, out);
                if (in == end || (*in & 0xF0) != 0xE0)
                    continue;
            }
#endif
            do {
                const uchar first = in[0];
                if (end - in < 3 || !isContinuation(in[1]) || !isContinuation(in[2]))
                    return nullptr;
                if ((first == 0xE0 && in[1] < 0xA0) || (first == 0xED && in[1] >= 0xA0)) // overlong, surrogate
                    return nullptr;
                *out++ = char16_t((first << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F));
                in += 3;
            } while (in != end && (*in & 0xF0) == 0xE0);
            continue;
        }
        const std::ptrdiff_t left = end - in;
        if (lead >= 0xC2 && lead < 0xE0) {
            if (left < 2 || !isContinuation(in[1]))
                return nullptr;
            *out++ = char16_t(((lead & 0x1F) << 6) | (in[1] & 0x3F));
            in += 2;
            continue;
        }
        if (lead >= 0xF0 && lead < 0xF5) {
            if (left < 4 || !isContinuation(in[1]) || !isContinuation(in[2]) || !isContinuation(in[3]))
                return nullptr;
            if ((lead == 0xF0 && in[1] < 0x90) || (lead == 0xF4 && in[1] >= 0x90)) // overlong, past U+10FFFF
                return nullptr;
            const char32_t point = (char32_t(lead & 0x07) << 18) | (char32_t(in[1] & 0x3F) << 12)
                | (char32_t(in[2] & 0x3F) << 6) | char32_t(in[3] & 0x3F);
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
            in += 4;
            continue;
        }
        // A continuation byte, the lead of an overlong pair, or a byte no UTF-8 text holds.
        return nullptr;
    }
    return out;
}

} // namespace

bool isAscii(QByteArrayView bytes)
{
    const auto *in = reinterpret_cast<const uchar *>(bytes.data());
    return asciiPrefix(in, in + bytes.size()) == bytes.size();
}

bool isWellFormedUtf8(QByteArrayView bytes)
{
    return simdjson::validate_utf8(bytes.data(), std::size_t(bytes.size()));
}

QString textFromUtf8(QByteArrayView utf8)
{
    const auto *in = reinterpret_cast<const uchar *>(utf8.data());
    const auto *end = in + utf8.size();
    // ASCII, most of a page's texts, only widens.
    const std::ptrdiff_t ascii = asciiPrefix(in, end);
    if (ascii == utf8.size())
        return QString::fromLatin1(utf8.data(), utf8.size());
    QString text(utf8.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    if (char16_t *written = decodeWellFormed(in, end, begin)) {
        text.truncate(written - begin);
        return text;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

} // namespace vexo
