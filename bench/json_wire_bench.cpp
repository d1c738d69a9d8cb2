#include "common/json_wire.h"
#include "common/wire_tree.h"
#include "network/http_client.h"
#include "services/message_center/message_center_service.h"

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

// The same page into the light tree the records are read from.
void BM_WireTreeRead(benchmark::State &state)
{
    const QByteArray text = segmentPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::json::WireTree::parse(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_WireTreeRead)->Arg(100)->Arg(5000);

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

// Qt's own CBOR decoder building the same containers from the page's CBOR, counted in the JSON
// text's bytes: the least any road from JSON to Qt's containers through their public interface costs.
void BM_QtCborReadSamePage(benchmark::State &state)
{
    const QByteArray text = segmentPage(int(state.range(0)));
    const QByteArray cbor = vexo::json::parseWire(text).value().toCbor();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCborValue::fromCbor(cbor));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_QtCborReadSamePage)->Arg(100)->Arg(5000);

// The same page with half an emoji in every speaker: such a text is repaired before it is read.
QByteArray segmentPageWithLoneSurrogates(int segments)
{
    return segmentPage(segments).replace("\"speaker\":\"发言人 2\"", "\"speaker\":\"发言人 \\ud83d\"");
}

void BM_JsonWireReadLoneSurrogate(benchmark::State &state)
{
    const QByteArray text = segmentPageWithLoneSurrogates(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::json::parseWire(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_JsonWireReadLoneSurrogate)->Arg(5000);

void BM_WireTreeReadLoneSurrogate(benchmark::State &state)
{
    const QByteArray text = segmentPageWithLoneSurrogates(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::json::WireTree::parse(text));
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_WireTreeReadLoneSurrogate)->Arg(5000);

// A message-center page as the gateway sends it.
QByteArray messagePage(int items)
{
    QByteArray text = R"({"resCode":"OK","resMessage":"success","resContent":{"pageId":1,"pageSize":)"
                      + QByteArray::number(items) + R"(,"totalCount":)" + QByteArray::number(items * 3)
                      + R"(,"pageContent":[)";
    for (int i = 0; i < items; ++i) {
        if (i)
            text += ',';
        text += R"({"messageId":"msg-)" + QByteArray::number(100000 + i)
                + R"(","type":"meeting","title":"会议纪要已生成","body":"您参加的「产品周会」纪要已生成，点击查看要点和待办事项。",)"
                  R"("relatedId":"mt-)"
                + QByteArray::number(7000 + i)
                + R"(","relatedTitle":"产品周会","landingPage":"meeting_detail","createdAt":"2026-12-15 09:)"
                + QByteArray::number(10 + i % 50) + R"(:00","readAt":)" + (i % 3 ? QByteArray("null") : QByteArray(R"("2026-12-15 10:00:00")"))
                + "}";
    }
    return text + "]}}";
}

// Bytes to records, the way an answer reaches the message center: the client reads the body once
// into the light tree, and the page reader walks it.
void BM_MessagePageRecords(benchmark::State &state)
{
    vexo::HttpResponse response;
    response.statusCode = 200;
    response.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    response.rawBody = messagePage(int(state.range(0)));
    for (auto _ : state) {
        vexo::decodeBody(response, vexo::HttpResponseType::json);
        const vexo::MessageCenterListResult result =
            vexo::MessageCenterService::readListAnswer(vexo::HttpResult::success(response));
        benchmark::DoNotOptimize(result.page ? result.page->items.size() : 0);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * response.rawBody.size());
}
BENCHMARK(BM_MessagePageRecords)->Arg(20)->Arg(1000);

// The earlier road to the same records, for comparison: Qt's reader for the body, then the whole text
// again into QCborValue containers for the page reader.
void BM_MessagePageRecordsThroughQt(benchmark::State &state)
{
    const QByteArray text = messagePage(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
        const QCborMap envelope = vexo::json::parseWire(text).value_or(QCborValue()).toMap();
        const vexo::MessageCenterListPage page =
            vexo::MessageCenterListPage::fromJson(envelope.value(QLatin1String("resContent")).toMap());
        benchmark::DoNotOptimize(page.items.size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_MessagePageRecordsThroughQt)->Arg(20)->Arg(1000);

void BM_JsonWireWrite(benchmark::State &state)
{
    const QCborValue tree = vexo::json::parseWire(segmentPage(int(state.range(0)))).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::json::writeWire(tree));
}
BENCHMARK(BM_JsonWireWrite)->Arg(5000);

} // namespace
