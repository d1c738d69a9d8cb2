#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo {

// Which pass finds the line ends and checks the UTF-8: the fastest the processor has, the AVX2 one, or
// the one every x86-64 has (SSE2); tests ask for each so that all are checked on any machine (a pass
// the processor lacks falls back to the next).
enum class SseLinePass { fastest, avx2, portable };

// The pieces the line-end passes are made of: bytes are looked at sixty-four at a time, each block's
// LFs and CRs as bits (bit i for its byte i). A block is loaded once; its line ends and, where a pass
// wants it, its UTF-8 check are both read from what was loaded.
namespace sse_lines {

constexpr int kBlockBytes = 64;

// The line ends among a block's LFs and CRs: an LF right after a CR ends the CR's line, which has its
// end already. carry says whether the byte before the block is a CR, and is left saying whether its
// last one is.
[[gnu::always_inline]] inline quint64 lineEndsOf(quint64 lf, quint64 cr, quint64 &carry)
{
    const quint64 afterCr = (cr << 1) | carry;
    carry = cr >> 63;
    return cr | (lf & ~afterCr);
}

// The block of sixty-four bytes at data + at, padded with bytes that end no line past end.
[[gnu::always_inline]] inline const char *blockAt(const char *data, qsizetype at, qsizetype end, char *padded)
{
    if (end - at >= kBlockBytes) [[likely]]
        return data + at;
    std::memset(padded, 0, kBlockBytes);
    std::memcpy(padded, data + at, size_t(end - at));
    return padded;
}

#if defined(__x86_64__)
// Whether the processor has the instructions of the faster passes (AVX2 and the bit instructions).
bool hasAvx2();
#endif

// A UTF-8 check walked byte by byte over the bytes past ASCII, carried from block to block: what the
// sequence still open needs of the next bytes.
struct Utf8Walk
{
    int need = 0; // continuation bytes still to come
    uchar low = 0x80; // the range the next one must lie in; narrower after E0, ED, F0 and F4
    uchar high = 0xBF;

    // The first byte at which bytes[0, 64) shows malformed UTF-8, given the bits of the bytes past
    // ASCII; kBlockBytes when none does. A fault shows at the latest on the byte after the sequence.
    [[gnu::always_inline]] int firstFault(const char *bytes, quint64 wide)
    {
        int i = 0;
        while (i < kBlockBytes) {
            if (need == 0) {
                wide &= ~quint64(0) << i;
                if (wide == 0)
                    return kBlockBytes;
                i = std::countr_zero(wide);
                const auto lead = uchar(bytes[i]);
                if (lead < 0xC2 || lead > 0xF4)
                    return i; // a stray continuation, an overlong two-byte lead or no lead at all
                if (lead < 0xE0) {
                    need = 1;
                } else if (lead < 0xF0) {
                    need = 2;
                    low = lead == 0xE0 ? 0xA0 : 0x80; // shorter forms
                    high = lead == 0xED ? 0x9F : 0xBF; // surrogates
                } else {
                    need = 3;
                    low = lead == 0xF0 ? 0x90 : 0x80;
                    high = lead == 0xF4 ? 0x8F : 0xBF; // past U+10FFFF
                }
            } else {
                const auto next = uchar(bytes[i]);
                if (next < low || next > high)
                    return i;
                low = 0x80;
                high = 0xBF;
                --need;
            }
            ++i;
        }
        return kBlockBytes;
    }
};

// A block sixteen bytes at a time, as every x86-64 has it (or a byte at a time elsewhere). Without a
// byte shuffle the UTF-8 check walks the bytes past ASCII one by one.
struct PortableBlocks
{
    struct Loaded
    {
        const char *bytes;
#if defined(__SSE2__)
        __m128i parts[4];
#endif
    };
    using Utf8Check = Utf8Walk;
    // The check as a line starts: the byte before is a line end.
    [[gnu::always_inline]] static Utf8Check lineStartCheck() { return {}; }

    [[gnu::always_inline]] static Loaded load(const char *bytes)
    {
#if defined(__SSE2__)
        const auto *vectors = reinterpret_cast<const __m128i *>(bytes);
        return {bytes,
                {_mm_loadu_si128(vectors), _mm_loadu_si128(vectors + 1), _mm_loadu_si128(vectors + 2),
                 _mm_loadu_si128(vectors + 3)}};
#else
        return {bytes};
#endif
    }

    // The block's line ends; hasCr is set when it holds a CR.
    [[gnu::always_inline]] static quint64 lineEnds(const Loaded &block, quint64 &crCarry, bool &hasCr)
    {
        quint64 lf = 0;
        quint64 cr = 0;
#if defined(__SSE2__)
        const __m128i lfs = _mm_set1_epi8('\n');
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i *p = block.parts;
        lf = bitsOf(_mm_cmpeq_epi8(p[0], lfs), _mm_cmpeq_epi8(p[1], lfs), _mm_cmpeq_epi8(p[2], lfs),
                    _mm_cmpeq_epi8(p[3], lfs));
        const __m128i c0 = _mm_cmpeq_epi8(p[0], crs);
        const __m128i c1 = _mm_cmpeq_epi8(p[1], crs);
        const __m128i c2 = _mm_cmpeq_epi8(p[2], crs);
        const __m128i c3 = _mm_cmpeq_epi8(p[3], crs);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3))) == 0 && crCarry == 0) {
            hasCr = false;
            return lf;
        }
        cr = bitsOf(c0, c1, c2, c3);
#else
        for (int i = 0; i < kBlockBytes; ++i) {
            lf |= quint64(block.bytes[i] == '\n') << i;
            cr |= quint64(block.bytes[i] == '\r') << i;
        }
#endif
        hasCr = cr != 0;
        return lineEndsOf(lf, cr, crCarry);
    }

    // The first byte of the block at which malformed UTF-8 shows; kBlockBytes when none does.
    [[gnu::always_inline]] static int firstUtf8Fault(const Loaded &block, Utf8Check &check)
    {
        quint64 wide = 0;
#if defined(__SSE2__)
        const __m128i *p = block.parts;
        wide = bitsOf(p[0], p[1], p[2], p[3]);
#else
        for (int i = 0; i < kBlockBytes; ++i)
            wide |= quint64(uchar(block.bytes[i]) >> 7) << i;
#endif
        if (wide == 0 && check.need == 0) [[likely]]
            return kBlockBytes;
        return check.firstFault(block.bytes, wide);
    }

private:
#if defined(__SSE2__)
    // The top bits of the four parts' bytes as one mask.
    [[gnu::always_inline]] static quint64 bitsOf(__m128i a, __m128i b, __m128i c, __m128i d)
    {
        return quint64(unsigned(_mm_movemask_epi8(a))) | quint64(unsigned(_mm_movemask_epi8(b))) << 16
               | quint64(unsigned(_mm_movemask_epi8(c))) << 32 | quint64(unsigned(_mm_movemask_epi8(d))) << 48;
    }
#endif
};

#if defined(__x86_64__)
// The bytes the AVX2 pass compares with, each repeated in a row of 32: LF, CR, 0x0F, 0xE0 - 0x80,
// 0xF0 - 0x80 and 0x80.
enum class RepeatedByte : int { lf, cr, lowNibble, thirdOfLead, fourthOfLead, highBit };
struct alignas(32) RepeatedBytes
{
    char rows[6][32];
};
extern const RepeatedBytes kRepeatedBytes;

#pragma GCC push_options
#pragma GCC target("avx2,popcnt,bmi,bmi2")

// A block in two loads, its CR bits only when it holds a CR (streams end their lines with LF alone),
// and its UTF-8 checked by looking up each byte pair's classes in three tables of sixteen (the high and
// low half of the first byte, the high half of the second) and the two bytes before each continuation.
// Not forced inline: these may only be folded into callers built for the same instructions, as the
// passes are, and the compiler folds them there.
struct Avx2Blocks
{
    struct Loaded
    {
        __m256i low;
        __m256i high;
    };
    // What the check of a block needs of the block before.
    struct Utf8Check
    {
        __m256i last; // its second half
        __m256i open; // nonzero where a sequence it ends with wants more bytes
    };
    static Utf8Check lineStartCheck() { return {_mm256_setzero_si256(), _mm256_setzero_si256()}; }

    static Loaded load(const char *bytes)
    {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32))};
    }

    static quint64 lineEnds(const Loaded &block, quint64 &crCarry, bool &hasCr)
    {
        const __m256i lfs = splat<RepeatedByte::lf>();
        const __m256i crs = splat<RepeatedByte::cr>();
        const quint64 lf = bitsOf(_mm256_cmpeq_epi8(block.low, lfs), _mm256_cmpeq_epi8(block.high, lfs));
        const __m256i crLow = _mm256_cmpeq_epi8(block.low, crs);
        const __m256i crHigh = _mm256_cmpeq_epi8(block.high, crs);
        const __m256i crAny = _mm256_or_si256(crLow, crHigh);
        if (_mm256_testz_si256(crAny, crAny) && crCarry == 0) [[likely]] {
            hasCr = false;
            return lf;
        }
        const quint64 cr = bitsOf(crLow, crHigh);
        hasCr = cr != 0;
        return lineEndsOf(lf, cr, crCarry);
    }

    static int firstUtf8Fault(const Loaded &block, Utf8Check &check)
    {
        const __m256i any = _mm256_or_si256(block.low, block.high);
        if (_mm256_movemask_epi8(any) == 0) {
            // ASCII throughout: only a sequence the block before left open is at fault, on this block's
            // first byte.
            const __m256i open = check.open;
            check.open = _mm256_setzero_si256();
            check.last = block.high;
            return _mm256_testz_si256(open, open) ? kBlockBytes : 0;
        }
        const __m256i lowFaults = faultsOf(block.low, check.last);
        const __m256i highFaults = faultsOf(block.high, block.low);
        // A lead in the last three bytes that wants more bytes than are left.
        const __m256i longest = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                 char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
        check.open = _mm256_subs_epu8(block.high, longest);
        check.last = block.high;
        const __m256i faults = _mm256_or_si256(lowFaults, highFaults);
        if (_mm256_testz_si256(faults, faults)) [[likely]]
            return kBlockBytes;
        const __m256i zero = _mm256_setzero_si256();
        const quint64 clean = bitsOf(_mm256_cmpeq_epi8(lowFaults, zero), _mm256_cmpeq_epi8(highFaults, zero));
        return std::countr_zero(~clean);
    }

private:
    // A byte repeated, read from memory as an operand: the rows are defined apart (sse_lines.cpp), so
    // the compiler does not know them and cannot build one again in three steps each block, as it
    // would under the loop's register pressure.
    template<RepeatedByte byte>
    static __m256i splat()
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i *>(kRepeatedBytes.rows[int(byte)]));
    }

    static quint64 bitsOf(__m256i low, __m256i high)
    {
        return quint64(unsigned(_mm256_movemask_epi8(low))) | quint64(unsigned(_mm256_movemask_epi8(high))) << 32;
    }

    // The bytes of input shifted on by n, the last n of before coming first.
    template<int n>
    static __m256i before(__m256i input, __m256i previous)
    {
        return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
    }

    // Nonzero at each byte of input at which malformed UTF-8 shows, previous the 32 bytes before it.
    static __m256i faultsOf(__m256i input, __m256i previous)
    {
        // What a pair of bytes can be wrong about, one bit each.
        constexpr char tooShort = 1 << 0; // a lead not followed by a continuation
        constexpr char tooLong = 1 << 1; // a continuation after ASCII
        constexpr char overlong3 = 1 << 2; // E0 80..9F
        constexpr char tooLarge = 1 << 3; // F4 90..BF, F5..FF
        constexpr char surrogate = 1 << 4; // ED A0..BF
        constexpr char overlong2 = 1 << 5; // C0, C1
        constexpr char tooLarge1000 = 1 << 6; // F5..FF 80..8F
        constexpr char overlong4 = 1 << 6; // F0 80..8F
        constexpr char twoConts = char(1 << 7); // a continuation after a continuation
        constexpr char carry = tooShort | tooLong | twoConts;
        const __m256i nibble = splat<RepeatedByte::lowNibble>();
        const __m256i prev1 = before<1>(input, previous);
        const __m256i firstHigh = _mm256_shuffle_epi8(
            _mm256_setr_epi8(tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, twoConts,
                             twoConts, twoConts, twoConts, tooShort | overlong2, tooShort,
                             tooShort | overlong3 | surrogate, tooShort | tooLarge | tooLarge1000 | overlong4,
                             tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, twoConts,
                             twoConts, twoConts, twoConts, tooShort | overlong2, tooShort,
                             tooShort | overlong3 | surrogate, tooShort | tooLarge | tooLarge1000 | overlong4),
            _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
        constexpr char big = carry | tooLarge | tooLarge1000;
        const __m256i firstLow = _mm256_shuffle_epi8(
            _mm256_setr_epi8(carry | overlong3 | overlong2 | overlong4, carry | overlong2, carry, carry,
                             carry | tooLarge, big, big, big, big, big, big, big, big, big | surrogate, big, big,
                             carry | overlong3 | overlong2 | overlong4, carry | overlong2, carry, carry,
                             carry | tooLarge, big, big, big, big, big, big, big, big, big | surrogate, big, big),
            _mm256_and_si256(prev1, nibble));
        constexpr char cont80 = tooLong | overlong2 | twoConts | overlong3 | tooLarge1000 | overlong4;
        constexpr char cont90 = tooLong | overlong2 | twoConts | overlong3 | tooLarge;
        constexpr char contA0 = tooLong | overlong2 | twoConts | surrogate | tooLarge;
        const __m256i secondHigh = _mm256_shuffle_epi8(
            _mm256_setr_epi8(tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, cont80,
                             cont90, contA0, contA0, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort,
                             tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, cont80, cont90, contA0,
                             contA0, tooShort, tooShort, tooShort, tooShort),
            _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble));
        const __m256i pairs = _mm256_and_si256(_mm256_and_si256(firstHigh, firstLow), secondHigh);
        // A continuation two bytes after a lead of three or four bytes, or three after one of four, is
        // wanted: the pair rule above marks it as a second continuation, and this takes it back.
        const __m256i third = _mm256_subs_epu8(before<2>(input, previous), splat<RepeatedByte::thirdOfLead>());
        const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), splat<RepeatedByte::fourthOfLead>());
        const __m256i wanted = _mm256_and_si256(_mm256_or_si256(third, fourth), splat<RepeatedByte::highBit>());
        return _mm256_xor_si256(wanted, pairs);
    }
};

#pragma GCC pop_options

// Whether the processor has the instructions of the widest pass (AVX-512 with byte operations), and
// runs them at full clock: taken only where VBMI comes with them, as on the cores that do.
bool hasAvx512();

// The rows of sixty-four bytes the AVX-512 pass compares with and looks up in, read from memory for
// the reason the AVX2 pass's are (see Avx2Blocks::splat): LF, CR, 0x0F, 0xE0 - 0x80, 0xF0 - 0x80, 0x80,
// the lanes before each lane as quadwords of two blocks, and the three tables of Avx2Blocks::faultsOf
// in each lane.
enum class WideRow : int {
    lf,
    cr,
    lowNibble,
    thirdOfLead,
    fourthOfLead,
    highBit,
    lanesBefore,
    firstHigh,
    firstLow,
    secondHigh
};
struct alignas(64) WideRows
{
    char rows[10][64];
};
extern const WideRows kWideRows;

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx2,popcnt,bmi,bmi2")

// A block in one load, its line ends two compares into bit masks, and its UTF-8 checked by the same
// table lookups as Avx2Blocks's, done on all sixty-four bytes at once: about half the instructions a
// block takes there.
struct Avx512Blocks
{
    // In a struct, which is passed the same way whatever the instructions of the caller.
    struct Loaded
    {
        __m512i bytes;
    };
    // What the check of a block needs of the block before: its bytes.
    struct Utf8Check
    {
        __m512i last;
    };
    static Utf8Check lineStartCheck() { return {_mm512_setzero_si512()}; }

    static Loaded load(const char *bytes) { return {_mm512_loadu_si512(bytes)}; }

    static quint64 lineEnds(const Loaded &block, quint64 &crCarry, bool &hasCr)
    {
        const quint64 lf = _mm512_cmpeq_epi8_mask(block.bytes, row<WideRow::lf>());
        const quint64 cr = _mm512_cmpeq_epi8_mask(block.bytes, row<WideRow::cr>());
        if ((cr | crCarry) == 0) [[likely]] {
            hasCr = false;
            return lf;
        }
        hasCr = cr != 0;
        return lineEndsOf(lf, cr, crCarry);
    }

    // Every block is checked whole, ASCII or not: the lookups cost less than the branch that would
    // tell the two apart, which mixed text leaves hard to foretell. A sequence the block before left
    // open shows as a fault on the first byte that is not its continuation, as in any block.
    static int firstUtf8Fault(const Loaded &block, Utf8Check &check)
    {
        const __m512i faults = faultsOf(block.bytes, check.last);
        check.last = block.bytes;
        const quint64 at = _mm512_test_epi8_mask(faults, faults);
        if (at == 0) [[likely]]
            return kBlockBytes;
        return std::countr_zero(at);
    }

private:
    template<WideRow which>
    static __m512i row()
    {
        return _mm512_load_si512(kWideRows.rows[int(which)]);
    }

    // The bytes of input shifted on by n, the last n of previous coming first: each lane is joined with
    // the lane before it, the first with previous's last.
    template<int n>
    static __m512i before(__m512i input, __m512i lanesBefore)
    {
        return _mm512_alignr_epi8(input, lanesBefore, 16 - n);
    }

    // Nonzero at each byte of input at which malformed UTF-8 shows, previous the 64 bytes before it; the
    // classes and their tables as in Avx2Blocks::faultsOf.
    static __m512i faultsOf(__m512i input, __m512i previous)
    {
        const __m512i nibble = row<WideRow::lowNibble>();
        const __m512i lanesBefore = _mm512_permutex2var_epi64(previous, row<WideRow::lanesBefore>(), input);
        const __m512i prev1 = before<1>(input, lanesBefore);
        const __m512i firstHigh =
            _mm512_shuffle_epi8(row<WideRow::firstHigh>(), _mm512_and_si512(_mm512_srli_epi16(prev1, 4), nibble));
        const __m512i firstLow = _mm512_shuffle_epi8(row<WideRow::firstLow>(), _mm512_and_si512(prev1, nibble));
        const __m512i secondHigh =
            _mm512_shuffle_epi8(row<WideRow::secondHigh>(), _mm512_and_si512(_mm512_srli_epi16(input, 4), nibble));
        // firstHigh & firstLow & secondHigh, in one instruction.
        const __m512i pairs = _mm512_ternarylogic_epi64(firstHigh, firstLow, secondHigh, 0x80);
        const __m512i third = _mm512_subs_epu8(before<2>(input, lanesBefore), row<WideRow::thirdOfLead>());
        const __m512i fourth = _mm512_subs_epu8(before<3>(input, lanesBefore), row<WideRow::fourthOfLead>());
        // (third | fourth) & 0x80: the wanted continuations, taken back from pairs as there.
        const __m512i wanted = _mm512_ternarylogic_epi64(third, fourth, row<WideRow::highBit>(), 0xA8);
        return _mm512_xor_si512(wanted, pairs);
    }
};

#pragma GCC pop_options
#endif

// The first byte of bytes at which malformed UTF-8 shows, read in blocks as the given pass reads them
// ; the size when the bytes are well-formed. A sequence cut off
// by the end is not a fault here: the passes only check bytes that a line end follows.
[[nodiscard]] qsizetype firstUtf8Fault(QByteArrayView bytes, SseLinePass pass);

// The pass that runs for the one asked for on this processor.
enum class RunPass : quint8 { avx512, avx2, portable };
[[nodiscard]] RunPass runPassFor(SseLinePass pass);

} // namespace sse_lines

} // namespace vexo
