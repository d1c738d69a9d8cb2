#include "common/utf8_text.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// Texts as answers carry them: a Chinese message body, a mixed title, an ASCII id.
QByteArray sample(int which)
{
    switch (which) {
    case 0: return "您参加的「产品周会」纪要已生成，点击查看要点和待办事项。";
    case 1: return "产品评审 12 · the release is on track";
    default: return "sel-1734250000000000-0f3a9c";
    }
}

template<typename Decode>
void decodeSample(benchmark::State &state, Decode decode)
{
    const QByteArray text = sample(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}

void BM_TextFromUtf8(benchmark::State &state)
{
    decodeSample(state, [](const QByteArray &text) { return vexo::textFromUtf8(text); });
}
BENCHMARK(BM_TextFromUtf8)->DenseRange(0, 2);

// Qt's decoder on the same texts.
void BM_QtFromUtf8(benchmark::State &state)
{
    decodeSample(state, [](const QByteArray &text) { return QString::fromUtf8(text); });
}
BENCHMARK(BM_QtFromUtf8)->DenseRange(0, 2);

} // namespace
