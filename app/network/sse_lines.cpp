#include "network/sse_lines.h"

#include <algorithm>
#include <iterator>

namespace vexo::sse_lines {

#if defined(__x86_64__)
namespace {

constexpr RepeatedBytes repeatedBytes()
{
    constexpr char bytes[] = {'\n', '\r', 0x0F, char(0xE0 - 0x80), char(0xF0 - 0x80), char(0x80)};
    static_assert(std::size(bytes) == std::size(RepeatedBytes{}.rows));
    RepeatedBytes repeated{};
    for (size_t row = 0; row < std::size(bytes); ++row)
        for (char &byte : repeated.rows[row])
            byte = bytes[row];
    return repeated;
}

} // namespace

// Weak, so that the compiler takes the rows as unknown even where it sees them (a unity build).
[[gnu::weak]]
extern constinit const RepeatedBytes kRepeatedBytes = repeatedBytes();
#endif

namespace {

template<typename Blocks>
[[gnu::always_inline]] inline qsizetype firstUtf8FaultIn(const char *data, qsizetype size)
{
    typename Blocks::Utf8Check check = Blocks::lineStartCheck();
    for (qsizetype at = 0; at < size; at += kBlockBytes) {
        alignas(32) char padded[kBlockBytes];
        const int fault = Blocks::firstUtf8Fault(Blocks::load(blockAt(data, at, size, padded)), check);
        if (fault < kBlockBytes)
            return std::min(size, at + fault);
    }
    return size;
}

#if defined(__x86_64__)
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
