#pragma once

#include "network/sse_event.h"
#include "network/sse_frame_reader.h"
#include "network/sse_lines.h"
#include "network/sse_record_batch.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vexo {

// Cuts an event-stream body into records as its bytes arrive. One parser per stream. Lines are read where
// they lie in each chunk, their ends found and their UTF-8 checked in one vectorised pass, and the records
// of a chunk are positions in it
// (see SseRecordBatch): nothing is allocated or counted per line or per record. Only the line still open
// at a chunk's end and the open frame's values are kept between chunks, so the cost is linear in the bytes
// and memory stays bounded by the largest frame.
class SseFrameParser
{
public:
    // A frame still open beyond this many characters fails the stream instead of growing memory.
    static constexpr qsizetype kMaxPendingFrameChars = 4 * 1024 * 1024;

    explicit SseFrameParser(qsizetype maxPendingFrameChars = kMaxPendingFrameChars,
                            SseLinePass pass = SseLinePass::fastest)
        : m_maxPending(maxPendingFrameChars), m_pass(sse_lines::runPassFor(pass))
    {
    }

    // Set once the pending frame outgrew the cap; the parser then ignores further input.
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool failed() const { return m_error.has_value(); }

    // The records completed by this chunk; the batch shares the chunk (raw data is copied once). A
    // character or CR LF split across chunks is read whole; malformed UTF-8 becomes U+FFFD.
    [[nodiscard]] SseRecordBatch feed(const QByteArray &chunk);
    // The stream ended: frames ended by a blank line are cut as they are; what is left after them
    // (trimmed) is parsed as a last frame.
    [[nodiscard]] SseRecordBatch finish();

    // One frame's text: the record, the keep-alive record or none.
    [[nodiscard]] static std::optional<SseEvent> parseFields(const QString &frame);
    [[nodiscard]] static bool isKeepalive(const SseEvent &event);
    [[nodiscard]] static SseEvent keepaliveRecord();

private:
    // Reads every line the bytes complete, cutting each frame closed by a blank line into batch, whose
    // chunk the bytes are; the line left open is kept for the next bytes. A CR that ends the bytes is a
    // line end at once; an LF opening the next bytes then belongs to it.
    // mayCarry: a small frame left open may be kept as its raw bytes (see readCarriedFrame).
    void read(SseRecordBatch &batch, bool mayCarry = true);
    // The open frame kept as raw bytes in m_line is read together with the head of the bytes that follow,
    // copied after it into the batch's side buffer, by the same pass; where the bytes go on after the
    // frame's end, or -1 when the frame does not end within the head as a frame of the usual lines (the
    // batch is then as it was).
    qsizetype readCarriedFrame(SseRecordBatch &batch);
    // The kept raw frame read the way a frame still open is otherwise kept: by the reader.
    void replayCarriedFrame();
    // The frame being read straight into the batch and where the bytes stand; see read.
    struct ReadState
    {
        const char *data;
        qsizetype size;
        bool wellFormed;   // no malformed UTF-8 has shown up to the end of the line being read
        bool direct;       // lines are written straight into the batch
        bool open;         // a frame read straight into the batch has fields
        bool commented;    // that frame has a comment
        quint32 first;     // the open frame's first field
        qint32 dataField;  // the open frame's "data" field, or -1
        qint32 eventField; // the open frame's "event" field, or -1
        size_t fieldCount; // the batch's fields and records written so far
        size_t recordCount;
        qsizetype frameStart; // where the bytes of the frame still open begin
        bool inSide = false;  // the bytes are the batch's side buffer
        bool readerUsed = false; // a line went to the reader
    };
    // read's one pass from at, each block of bytes' line ends found by Blocks; where the lines read end.
    template<typename Blocks>
    qsizetype readLines(SseRecordBatch &batch, ReadState &state, qsizetype at);
    // Where the pass stands between two runs of its line loop; see readRun.
    template<typename Blocks>
    struct PassState;
    enum class RunStop : quint8 { done, line, fault, room };
    // The pass's line loop: reads the lines it writes straight into the batch (none unless direct, the
    // state's flag), and stops at the bytes' end, at a line it leaves to readLines, before the first line
    // malformed UTF-8 shows on, or where the batch needs more room. It calls nothing, so that its state
    // stays in registers.
    template<typename Blocks, bool direct>
    static RunStop readRun(SseRecordBatch &batch, ReadState &state, PassState<Blocks> &pass);
    // readRun as a function of its own, never folded into readLines, whose calls would make it keep its
    // state in memory.
    template<typename Blocks>
    static RunStop readRunApart(SseRecordBatch &batch, ReadState &state, PassState<Blocks> &pass);
    static void makeRoom(SseRecordBatch &batch, const ReadState &state, qsizetype from);
    qsizetype readLinesAvx512(SseRecordBatch &batch, ReadState &state, qsizetype at);
    qsizetype readLinesAvx2(SseRecordBatch &batch, ReadState &state, qsizetype at);
    // readLines on the pass the parser was made for.
    qsizetype readLinesOf(SseRecordBatch &batch, ReadState &state, qsizetype at);
    qsizetype readLinesPortable(SseRecordBatch &batch, ReadState &state, qsizetype at);
    // A line the pass does not write straight into the batch: any line while it does not, a further
    // data line, any other field; or a blank line that ends a frame the reader holds.
    void readOtherLine(SseRecordBatch &batch, ReadState &state, qsizetype at, qsizetype end, qsizetype next);
    // Malformed UTF-8 shows on the line at at: the frame read straight into the batch so far goes to the
    // reader, and the lines from this one on are read with each value checked.
    void stopTrusting(SseRecordBatch &batch, ReadState &state, qsizetype at);
    void handOver(SseRecordBatch &batch, quint32 firstField, const char *data, qsizetype size, qsizetype from,
                  qsizetype upTo, bool wellFormed);
    void enforceCap();
    void reset();

    qsizetype m_maxPending;
    sse_lines::RunPass m_pass;
    std::optional<QString> m_error;
    // What has arrived of the line still being received, or of the whole frame when m_carriesFrame.
    QByteArray m_line;
    bool m_carriesFrame = false;
    QByteArray m_carryBuffer; // a kept frame and the next bytes' head, shared with the batch they fill
    SseFrameReader m_reader;   // the open frame's lines read so far
    qsizetype m_openChars = 0; // characters of the open frame so far
    bool m_skipLf = false;  // the last chunk ended on a CR; a leading LF belongs to that line end
    bool m_started = false; // a leading byte-order mark has been dealt with
};

} // namespace vexo
