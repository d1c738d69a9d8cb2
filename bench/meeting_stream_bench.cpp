#include "services/meeting/meeting_ws_protocol.h"
#include "services/meeting/offline_audio_capture_buffer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// One audio request per 320 ms frame: encoding must stay far below the frame period.
void BM_MeetingAudioRequestEncode(benchmark::State &state)
{
    const QString base64 = QString::fromLatin1(QByteArray(int(vexo::kMeetingFrameBytes), 'a').toBase64());
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::encodeMeetingWsRequest(vexo::meeting_ws::reqAudioData, vexo::meeting_ws_fields::audio(base64)));
}
BENCHMARK(BM_MeetingAudioRequestEncode);

void BM_MeetingTranscriptEventDecode(benchmark::State &state)
{
    const QString frame = QStringLiteral(
        R"({"event":"BACK_MEETING_ASR_TEXT","payload":{"pdata":{"segmentId":"s-1","isEnd":false,"segmentStartTime":"75","fixedText":"Speech from the start of the meeting","tmpText":"and on"}}})");
    for (auto _ : state)
        benchmark::DoNotOptimize(vexo::decodeMeetingWsFrame(frame));
}
BENCHMARK(BM_MeetingTranscriptEventDecode);

// An offline gap streams each frame to its part file; memory stays flat however long the gap.
void BM_OfflineGapAppendFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    vexo::OfflineAudioBackfillStore store(dir.path());
    vexo::OfflineAudioCaptureBuffer gap(store);
    gap.begin(0, QStringLiteral("bench-meeting"));
    const QByteArray frame(int(vexo::kMeetingFrameBytes), 'p');
    for (auto _ : state)
        gap.addPcm(frame);
    state.counters["bytesInMemory"] = double(gap.bytesInMemory());
    state.SetBytesProcessed(state.iterations() * vexo::kMeetingFrameBytes);
    gap.discard();
}
BENCHMARK(BM_OfflineGapAppendFrame);

} // namespace
