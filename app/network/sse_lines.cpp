/*
 * Checks bytes for well-formed UTF-8 and reports where the first fault lies, with the widest
 * vector code the processor can run. firstUtf8Fault asks runPassFor for a pass, and runPassFor
 * combines the caller's wish with the processor's features. Each pass runs the same block loop,
 * firstUtf8FaultIn, over its own block type. On x86-64 the constant tables for vector code are
 * also built here, at compile time.
 */
#include "network/sse_lines.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace vexo::sse_lines {

#if defined(__x86_64__)
namespace {

constexpr RepeatedBytes repeatedBytes()
{
    // The order is the order of the rows in RepeatedBytes; the assertion below catches a differing
    // count but not a swapped pair. With a subtraction that stops at zero, 0xE0 - 0x80 = 0x60
    // leaves the top bit set just for bytes from 0xE0 up: 0xE0 gives 0x80, 0xDF gives 0x7F.
    constexpr char bytes[] = {'\n', '\r', 0x0F, char(0xE0 - 0x80), char(0xF0 - 0x80), char(0x80)};
    static_assert(std::size(bytes) == std::size(RepeatedBytes{}.rows));
    RepeatedBytes repeated{};
    for (size_t row = 0; row < std::size(bytes); ++row)
        for (char &byte : repeated.rows[row])
            byte = bytes[row];
    return repeated;
}

// The byte classes of Avx2Blocks::faultsOf, each table's sixteen entries once.
namespace classes {
constexpr char tooShort = 1 << 0;
constexpr char tooLong = 1 << 1;
constexpr char overlong3 = 1 << 2;
constexpr char tooLarge = 1 << 3;
constexpr char surrogate = 1 << 4;
constexpr char overlong2 = 1 << 5;
constexpr char tooLarge1000 = 1 << 6;
// Shares its bit with tooLarge1000, as eight bits must hold nine classes; either one is a fault,
// so they need not be told apart.
constexpr char overlong4 = 1 << 6;
constexpr char twoConts = char(1 << 7);
// These classes do not depend on the first byte's low nibble, so every entry of firstLow holds
// them.
constexpr char carry = tooShort | tooLong | twoConts;
constexpr char big = carry | tooLarge | tooLarge1000;
constexpr char cont80 = tooLong | overlong2 | twoConts | overlong3 | tooLarge1000 | overlong4;
constexpr char cont90 = tooLong | overlong2 | twoConts | overlong3 | tooLarge;
constexpr char contA0 = tooLong | overlong2 | twoConts | surrogate | tooLarge;
// A pair of bytes is in a class when its bit is set in all three entries looked up. For 0xED 0xA0,
// firstHigh[14], firstLow[13] and secondHigh[10] share just surrogate. twoConts alone is no
// verdict: 0x82 0xAC gives it too, rightly so inside 0xE2 0x82 0xAC.
constexpr char firstHigh[16] = {tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, tooLong, twoConts,
                                twoConts, twoConts, twoConts, tooShort | overlong2, tooShort,
                                tooShort | overlong3 | surrogate, tooShort | tooLarge | tooLarge1000 | overlong4};
constexpr char firstLow[16] = {carry | overlong3 | overlong2 | overlong4, carry | overlong2, carry, carry,
                               carry | tooLarge, big, big, big, big, big, big, big, big, big | surrogate, big, big};
constexpr char secondHigh[16] = {tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort,
                                 cont80, cont90, contA0, contA0, tooShort, tooShort, tooShort, tooShort};
} // namespace classes

constexpr WideRows wideRows()
{
    WideRows wide{};
    const auto fill = [&wide](WideRow which, char byte) {
        for (char &to : wide.rows[int(which)])
            to = byte;
    };
    // A byte shuffle looks up within its own 16-byte lane, so a 64-byte row repeats the table four
    // times.
    const auto lanes = [&wide](WideRow which, const char (&table)[16]) {
        for (int i = 0; i < 64; ++i)
            wide.rows[int(which)][i] = table[i % 16];
    };
    fill(WideRow::lf, '\n');
    fill(WideRow::cr, '\r');
    fill(WideRow::lowNibble, 0x0F);
    fill(WideRow::thirdOfLead, char(0xE0 - 0x80));
    fill(WideRow::fourthOfLead, char(0xF0 - 0x80));
    fill(WideRow::highBit, char(0x80));
    // Quadwords 6 and 7 of the block before, then 0 to 5 of this one (8 to 13 of the two).
    for (int quad = 0; quad < 8; ++quad) {
        for (int byte = 0; byte < 8; ++byte) {
            const quint64 index = quint64(quad + 6);
            // Each index is laid out as a native 64-bit number: on little-endian, quad 0 becomes
            // the bytes 6, 0, 0 and so on.
            const int shift = std::endian::native == std::endian::little ? 8 * byte : 8 * (7 - byte);
            wide.rows[int(WideRow::lanesBefore)][quad * 8 + byte] = char((index >> shift) & 0xFF);
        }
    }
    lanes(WideRow::firstHigh, classes::firstHigh);
    lanes(WideRow::firstLow, classes::firstLow);
    lanes(WideRow::secondHigh, classes::secondHigh);
    return wide;
}

} // namespace

// Weak, so that the compiler takes the rows as unknown even where it sees them (a unity build).
[[gnu::weak]]
extern constinit const RepeatedBytes kRepeatedBytes = repeatedBytes();
// constinit guarantees the rows are filled before any dynamic initialisation runs.
[[gnu::weak]]
extern constinit const WideRows kWideRows = wideRows();
#endif

namespace {

// Inlining is forced because the vector operations must end up in a caller compiled for their
// instruction set; this template names none itself.
template<typename Blocks>
[[gnu::always_inline]] inline qsizetype firstUtf8FaultIn(const char *data, qsizetype size)
{
    typename Blocks::Utf8Check check = Blocks::lineStartCheck();
    for (qsizetype at = 0; at < size; at += kBlockBytes) {
        alignas(32) char padded[kBlockBytes];
        const int fault = Blocks::firstUtf8Fault(Blocks::load(blockAt(data, at, size, padded)), check);
        // A fault in a partly filled last block may lie beyond the bytes, so the position is
        // capped at size, which is also the result when no fault is found.
        if (fault < kBlockBytes)
            return std::min(size, at + fault);
    }
    return size;
}

#if defined(__x86_64__)
// May run only after hasAvx2() returned true, since the compiler is free to use these instructions
// anywhere in it.
__attribute__((target("avx2,popcnt,bmi,bmi2"))) qsizetype firstUtf8FaultAvx2(const char *data, qsizetype size)
{
    return firstUtf8FaultIn<Avx2Blocks>(data, size);
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx2,popcnt,bmi,bmi2"))) qsizetype
firstUtf8FaultAvx512(const char *data, qsizetype size)
{
    return firstUtf8FaultIn<Avx512Blocks>(data, size);
}
#endif

} // namespace

#if defined(__x86_64__)
bool hasAvx512()
{
    // All features must be present: a processor lacking just avx512vbmi gets the AVX2 pass.
    static const bool has = hasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")
                            && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    return has;
}
#endif

RunPass runPassFor(SseLinePass pass)
{
#if defined(__x86_64__)
    if (pass == SseLinePass::fastest && hasAvx512())
        return RunPass::avx512;
    // Also reached when fastest was asked for without AVX-512.
    if (pass != SseLinePass::portable && hasAvx2())
        return RunPass::avx2;
#else
    Q_UNUSED(pass);
#endif
    return RunPass::portable;
}

qsizetype firstUtf8Fault(QByteArrayView bytes, SseLinePass pass)
{
    switch (runPassFor(pass)) {
#if defined(__x86_64__)
    case RunPass::avx512: return firstUtf8FaultAvx512(bytes.data(), bytes.size());
    case RunPass::avx2: return firstUtf8FaultAvx2(bytes.data(), bytes.size());
#endif
    default: break;
    }
    return firstUtf8FaultIn<PortableBlocks>(bytes.data(), bytes.size());
}

} // namespace vexo::sse_lines
