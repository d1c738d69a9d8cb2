/*
 * Times how quickly generated JSON answers, a calendar page and a meeting detail, turn into
 * records, and sets Qt's JSON reader beside them as a yardstick. One road reads the body into the
 * light tree and walks it; the other turns the same body into QCborValue containers before the
 * records are read. Two templates hold the loops for these roads, while the holder benchmarks add
 * a comparison with an answer already on show. Each benchmark builds its page before its loop and
 * reports throughput in bytes of the JSON text, so figures for the same page and the same Arg
 * compare directly.
 */
#include "common/json_wire.h"
#include "common/wire_tree.h"
#include "models/calendar_models.h"
#include "models/meeting_detail.h"
#include "models/meeting_snapshots.h"
#include "utils/list_fingerprint.h"
#include "network/http_client.h"
#include "network/http_json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// A week of the calendar as the schedule interface answers it: schedules with attendees, files and a
// meeting brief, tasks and a briefing.
QByteArray calendarPage(int schedules)
{
    QByteArray text = R"({"resCode":"OK","resMessage":"success","resContent":{"weeklyBriefing":{"title":"本周很忙",)"
                      R"("summaryText":"12 个会议","loadValList":[0.5,0.8,0.3,0.9,0.1,0,0]},"scheduleList":[)";
    for (int i = 0; i < schedules; ++i) {
        // The comma goes before every element but the first, so the array never ends in a comma,
        // which JSON forbids, and zero schedules give a plain empty array.
        if (i)
            text += ',';
        const QByteArray n = QByteArray::number(i);
        // Starts lie 1800000 apart, so schedule 2 begins at 1733994000000. Widening i before the
        // product keeps it in 64 bits; as an int product it would overflow from i = 1194 on.
        const QByteArray start = QByteArray::number(1733990400000LL + qint64(i) * 1800000);
        // The piece with the icon needs the json delimiter: its text holds a closing parenthesis
        // followed by a quote, which would end a plain raw string early. The tag is "2" for every
        // seventh schedule from the first (0, 7, 14) and "0" for the rest.
        text += R"({"scheduleId":"sch-)" + n + R"(","scheduleRuleId":"rule-)" + n + R"(","title":"产品评审 )" + n
                + R"(","type":1,"startTime":)" + start + R"(,"endTime":)" + start + R"(,"status":0,"tag":)"
                + (i % 7 ? "0" : "2") + R"json(,"icon":"![icon](Meeting)","isRemind":true,"remindTime":15,)json"
                + R"("remindUnit":"MM","isDaily":false,"isRepeat":false,"participant":"林, 周, Alex",)"
                + R"("locationInfo":{"name":"3 号会议室","location":"上海市徐汇区","longitude":121.43,"latitude":31.18},)"
                + R"("remark":"带上上周的数据","attendeeList":[{"name":"林","email":"lin@example.com","rsvpStatus":"accepted"},)"
                + R"({"name":"周","email":"zhou@example.com"}],"fileList":[{"uid":"f-)" + n
                + R"(","name":"评审.pdf","size":204800,"type":"pdf","url":"https://oss.example.com/f.pdf"}],)"
                + R"("meetingBriefData":{"meetingBriefStatus":2,"meetingBriefVal":{"summary":"确认上线范围",)"
                + R"("todoList":[{"title":"准备数据","status":2},{"title":"确认负责人"}]}},"data":{"source":"app","v":2}})";
    }
    text += R"(],"taskList":[)";
    // Integer division sets the tasks: 20 schedules bring 5, 500 bring 125, and fewer than 4 bring
    // none.
    for (int i = 0; i < schedules / 4; ++i) {
        if (i)
            text += ',';
        text += R"({"taskId":"task-)" + QByteArray::number(i) + R"(","title":"提交周报","endTime":1734000000000,)"
                + R"("status":0,"isRemind":true,"remark":""})";
    }
    // Closes taskList, then resContent, then the envelope.
    return text + "]}}";
}

// A finished meeting's detail: minutes, insight and a long transcript.
QByteArray meetingDetailPage(int segments)
{
    QByteArray text = R"({"resCode":"OK","resMessage":"success","resContent":{"meetingId":"mt-9001","title":"产品周会",)"
                      R"("createdAt":"2026-12-15 09:00:00","totalDuration":3723000,"summaryStatus":1,"status":"Completed",)"
                      R"("transcriptLanguage":"zh","attendees":["林","周","Alex"],"detailedSummary":{"todo":[)";
    for (int i = 0; i < 10; ++i) {
        if (i)
            text += ',';
        text += R"({"id":"t)" + QByteArray::number(i) + R"(","event":"把方案再过一遍","assignee":"林","completed":false,"status":0})";
    }
    text += R"(],"detailedSummary":{"summaryInfo":{"title":"概要","content":"讨论了上线的时间和范围。"},"mindMap":"# 周会"}},)"
            R"("aiInsight":{"meetingType":"评审","summary":"大家对范围达成一致。","chapterSkim":[)";
    for (int i = 0; i < 20; ++i) {
        if (i)
            text += ',';
        text += R"({"timestamp":)" + QByteArray::number(i * 180000) + R"(,"content":"第 )" + QByteArray::number(i)
                + R"( 段讨论","bexVibe":"平稳"})";
    }
    text += R"(]},"segments":[)";
    for (int i = 0; i < segments; ++i) {
        if (i)
            text += ',';
        // Segment 4 runs from 16400 to 20300 with speaker 1: each segment ends 200 before the next
        // starts, and the speakers rotate through 0, 1 and 2.
        text += R"({"segmentId":"seg-)" + QByteArray::number(i) + R"(","text":"我们下周把这个方案再过一遍，然后确认上线的时间。",)"
                + R"("speakerId":"spk-)" + QByteArray::number(i % 3) + R"(","speakerName":"发言人 )" + QByteArray::number(i % 3)
                + R"(","startTime":)" + QByteArray::number(i * 4100) + R"(,"endTime":)" + QByteArray::number(i * 4100 + 3900)
                + R"(,"marked":false})";
    }
    return text + "]}}";
}

// Takes the body by value, so a caller that passes its own variable still has it for the byte
// count afterwards.
vexo::HttpResponse jsonResponse(QByteArray body)
{
    vexo::HttpResponse response;
    response.statusCode = 200;
    response.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    response.rawBody = std::move(body);
    return response;
}

// Bytes to records as the app reads an answer: the body once into the light tree, then the reader
// walks the envelope's content.
template<typename Record>
void recordsFromWire(benchmark::State &state, const QByteArray &body)
{
    vexo::HttpResponse response = jsonResponse(body);
    for (auto _ : state) {
        vexo::decodeBody(response, vexo::HttpResponseType::json);
        const vexo::HttpWireEnvelope envelope = vexo::HttpJson::wireEnvelope(vexo::HttpResult::success(response));
        // Missing content falls back to a default WireValue instead of stopping the run, so a page
        // that no longer parses would show up only as an odd figure.
        benchmark::DoNotOptimize(Record::fromJson(envelope.content().value_or(vexo::json::WireValue())));
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}

// The road the readers took before they walked the tree: the tree handed over as QCborValue containers.
template<typename Record>
void recordsThroughCbor(benchmark::State &state, const QByteArray &body)
{
    for (auto _ : state) {
        // A failed parse becomes an undefined QCborValue, whose toMap() is an empty map, so the
        // record is then read from nothing and no error is raised.
        const QCborMap envelope = vexo::json::parseWire(body).value_or(QCborValue()).toMap();
        benchmark::DoNotOptimize(Record::fromJson(envelope.value(QLatin1String("resContent")).toMap()));
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}

void BM_CalendarPageRecords(benchmark::State &state)
{
    // The page is built as an argument, before the callee's timed loop starts, and the temporary
    // lives until that call returns.
    recordsFromWire<vexo::CalendarAgenda>(state, calendarPage(int(state.range(0))));
}
BENCHMARK(BM_CalendarPageRecords)->Arg(20)->Arg(500);

void BM_CalendarPageRecordsThroughCbor(benchmark::State &state)
{
    recordsThroughCbor<vexo::CalendarAgenda>(state, calendarPage(int(state.range(0))));
}
BENCHMARK(BM_CalendarPageRecordsThroughCbor)->Arg(20)->Arg(500);

// Qt's reader on the same calendar page, only to a document: the records are to be read at least as fast.
void BM_QtJsonReadCalendarPage(benchmark::State &state)
{
    const QByteArray body = calendarPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_QtJsonReadCalendarPage)->Arg(20)->Arg(500);

void BM_MeetingDetailRecords(benchmark::State &state)
{
    recordsFromWire<vexo::MeetingDetail>(state, meetingDetailPage(int(state.range(0))));
}
BENCHMARK(BM_MeetingDetailRecords)->Arg(50)->Arg(5000);

void BM_MeetingDetailRecordsThroughCbor(benchmark::State &state)
{
    recordsThroughCbor<vexo::MeetingDetail>(state, meetingDetailPage(int(state.range(0))));
}
BENCHMARK(BM_MeetingDetailRecordsThroughCbor)->Arg(50)->Arg(5000);

// What the meeting detail holder does with a fresh answer: keep the content, compare it with the one
// shown (unchanged, so nothing is written to the disk cache) and read the detail for the page.
void BM_MeetingDetailHolderAnswer(benchmark::State &state)
{
    const QByteArray body = meetingDetailPage(int(state.range(0)));
    const vexo::HttpResponse response = jsonResponse(body);
    const auto snapshotOf = [](const vexo::HttpResponse &answer) {
        // decodeBody writes into the response it is given, so each call works on a copy and the
        // shared one stays as it was built; the copy is part of the timed work.
        vexo::HttpResponse decoded = answer;
        vexo::decodeBody(decoded, vexo::HttpResponseType::json);
        const vexo::HttpWireEnvelope envelope = vexo::HttpJson::wireEnvelope(vexo::HttpResult::success(decoded));
        return vexo::MeetingDetailSnapshot{vexo::json::WireDocument(envelope.tree, *envelope.content()), std::nullopt, false};
    };
    // Made once outside the loop from the same response as every fresh snapshot, so the comparison
    // works on equal content.
    const vexo::MeetingDetailSnapshot shown = snapshotOf(response);
    for (auto _ : state) {
        const vexo::MeetingDetailSnapshot fresh = snapshotOf(response);
        benchmark::DoNotOptimize(vexo::MeetingDetailSnapshot::equals(shown, fresh));
        benchmark::DoNotOptimize(fresh.detail());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_MeetingDetailHolderAnswer)->Arg(50)->Arg(5000);

// The same steps with the content handed over to Qt's containers, as the holder kept it before.
void BM_MeetingDetailHolderAnswerThroughCbor(benchmark::State &state)
{
    const QByteArray body = meetingDetailPage(int(state.range(0)));
    // Only the converted resContent leaves the lambda; the tree is destroyed on return, so each
    // timed pass pays for parsing, conversion and teardown.
    const auto contentOf = [&body] {
        const vexo::json::WireTree tree = vexo::json::WireTree::parse(body).value();
        return tree.root().value(QLatin1String("resContent")).toCbor();
    };
    const QCborValue shown = contentOf();
    for (auto _ : state) {
        const QCborValue fresh = contentOf();
        benchmark::DoNotOptimize(vexo::deepJsonEquals(shown, fresh));
        benchmark::DoNotOptimize(vexo::MeetingDetail::fromJson(fresh.toMap()));
    }
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_MeetingDetailHolderAnswerThroughCbor)->Arg(50)->Arg(5000);

// The bridge alone: a tree already read, handed to Qt as QCborValue containers; Qt's own reader on the
// same text is BM_QtJsonRead.
void BM_WireTreeToCbor(benchmark::State &state)
{
    const QByteArray body = meetingDetailPage(int(state.range(0)));
    // Parsed before the loop, so the figure covers the conversion alone, here of the whole
    // envelope and not just resContent.
    const vexo::json::WireTree tree = vexo::json::WireTree::parse(body).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.root().toCbor());
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_WireTreeToCbor)->Arg(50)->Arg(5000);

// Reads the same text that BM_WireTreeToCbor starts from at an equal Arg, and stops at the
// document without building records.
void BM_QtJsonReadMeetingDetail(benchmark::State &state)
{
    const QByteArray body = meetingDetailPage(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(BM_QtJsonReadMeetingDetail)->Arg(50)->Arg(5000);

} // namespace
