#include "common/json_wire.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// A meeting's transcript page: many small objects in one array, the shape of the largest answers.
QByteArray segmentPage(int segments)
{
    QByteArray text = R"({"resCode":"OK","resMessage":"","resContent":{"meetingId":1834567890123456789,"segments":[)";
    for (int i = 0; i < segments; ++i) {
        if (i)
            text += ',';
        text += R"({"segmentId":)" + QByteArray::number(i) + R"(,"speaker":"发言人 2","startMs":)"
                + QByteArray::number(i * 4100) + R"(,"endMs":)" + QByteArray::number(i * 4100 + 3900)
                + R"(,"confidence":0.93,"text":"我们下周把这个方案再过一遍，然后确认上线的时间。","translated":null,"final":true})";
    }
    return text + "]}}";
}

void BM_JsonWireRead(benchmark::State &state)
{
    const QByteArray text = segmentPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::json::parseWire(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_JsonWireRead)->Arg(100)->Arg(5000);

// Qt's own reader on the same text, for comparison: the kind-keeping reader should stay within a
// small factor of it.
void BM_QtJsonRead(benchmark::State &state)
{
    const QByteArray text = segmentPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_QtJsonRead)->Arg(100)->Arg(5000);

// The same page with half an emoji in every speaker: such a text takes the slower, repairing path.
void BM_JsonWireReadLoneSurrogate(benchmark::State &state)
{
    QByteArray text = segmentPage(int(state.range(0)));
    text.replace("\"speaker\":\"发言人 2\"", "\"speaker\":\"发言人 \\ud83d\"");
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::json::parseWire(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_JsonWireReadLoneSurrogate)->Arg(5000);

void BM_JsonWireWrite(benchmark::State &state)
{
    const QCborValue tree = vexo::json::parseWire(segmentPage(int(state.range(0)))).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::json::writeWire(tree));
}
BENCHMARK(BM_JsonWireWrite)->Arg(5000);

} // namespace
