#include "network/sse_frame_parser.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

using namespace vexo;

namespace {

// The text of bytes as Qt decodes them, each malformed sequence one U+FFFD.
QString decoded(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// The event-stream rules for the lines the generator below writes, read the plain way: the stream
// split at CR, LF and CR LF, each line taken by its name, one leading space of a value dropped, data
// lines joined by LF, any other repeated field keeping its first place and its last value, a frame of
// comments alone a keep-alive.
QList<SseEvent> referenceRecords(const QByteArray &stream)
{
    QList<SseEvent> records;
    SseEvent frame;
    bool sawComment = false;
    const auto endFrame = [&] {
        if (!frame.fields.isEmpty())
            records.append(frame);
        else if (sawComment)
            records.append(SseFrameParser::keepaliveRecord());
        frame = {};
        sawComment = false;
    };
    const auto readLine = [&](QByteArrayView line) {
        if (line.isEmpty())
            return endFrame();
        if (line.startsWith(':')) {
            sawComment = true;
            return;
        }
        // Every line written below holds a colon.
        const qsizetype colon = line.indexOf(':');
        const QString name = decoded(line.first(colon));
        QByteArrayView value = line.sliced(colon + 1);
        if (value.startsWith(' '))
            value = value.sliced(1);
        const QString text = decoded(value);
        for (auto &[fieldName, fieldValue] : frame.fields) {
            if (fieldName == name) {
                fieldValue = name == u"data" ? fieldValue.text() + u'\n' + text : text;
                return;
            }
        }
        frame.fields.append({name, text});
    };
    qsizetype start = 0;
    for (qsizetype at = 0; at < stream.size(); ++at) {
        if (stream[at] != '\n' && stream[at] != '\r')
            continue;
        readLine(QByteArrayView(stream).sliced(start, at - start));
        if (stream[at] == '\r' && at + 1 < stream.size() && stream[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    readLine(QByteArrayView(stream).sliced(start));
    endFrame();
    return records;
}

// Value pieces: ASCII, well-formed text of every width, and the malformed kinds (stray and cut
// sequences, overlong forms, surrogates, code points past U+10FFFF).
constexpr std::array<const char *, 22> kPieces{
    "{\"type\":\"chunk\",\"content\":\"", "\"}", " the release", "a:b", "  two spaces", "42",
    "会议纪要", "。", "é", "😀", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xEF\xBB\xBF",
    "\xFF", "\x80", "\xE4\xBC", "\xC0\xAF", "\xED\xA0\x80", "\xE0\x80\x80", "\xF4\x90\x80\x80", "\xF0\x9F\x98", "\xC3"};
constexpr std::array<const char *, 3> kLineEnds{"\n", "\r\n", "\r"};

// Every line pass the processor has (one it lacks runs the next).
constexpr std::array<SseLinePass, 3> kPasses{SseLinePass::fastest, SseLinePass::avx2, SseLinePass::portable};

struct StreamShape
{
    int frames;
    bool malformed;   // pieces that are not UTF-8 may appear
    bool ascii;       // ASCII pieces only
};

QByteArray randomStream(std::mt19937 &random, const StreamShape &shape)
{
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const int pieceCount = shape.ascii ? 6 : shape.malformed ? int(kPieces.size()) : 13;
    const auto value = [&] {
        QByteArray text;
        for (int i = pick(6); i >= 0; --i)
            text += kPieces[size_t(pick(pieceCount))];
        return text;
    };
    QByteArray stream;
    for (int frame = 0; frame < shape.frames; ++frame) {
        const char *end = kLineEnds[size_t(pick(10) < 7 ? 0 : pick(3))];
        for (int line = pick(4); line >= 0; --line) {
            switch (pick(8)) {
            case 0: stream += "event: " + value(); break;
            case 1: stream += ": " + value(); break;
            case 2: stream += "id:" + QByteArray::number(pick(1000)); break;
            case 3: stream += "data:" + value(); break;
            default: stream += "data: " + value(); break;
            }
            stream += pick(10) < 8 ? end : kLineEnds[size_t(pick(3))];
        }
        stream += end;
    }
    // Ended by a blank line, so that no frame is read as the trimmed text the stream's end leaves.
    return stream + "\n\n";
}

QList<QByteArray> randomPieces(std::mt19937 &random, const QByteArray &stream)
{
    const int widest = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 8 : 6000;
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype size = std::uniform_int_distribution<qsizetype>(0, widest)(random);
        pieces.append(stream.mid(at, size)); // empty pieces included on purpose
        at += size;
    }
    return pieces;
}

// Records as names and the bytes their values are, read from the batch's own views: an owned copy
// would mend malformed bytes on its way and hide a value the parser let through unchecked.
using Fields = QList<QPair<QString, QByteArray>>;

QList<Fields> fieldsOf(const QList<SseEvent> &events)
{
    QList<Fields> records;
    for (const SseEvent &event : events) {
        Fields &fields = records.emplace_back();
        for (const auto &[name, value] : event.fields)
            fields.append({name, value.utf8()});
    }
    return records;
}

struct Parsed
{
    QList<Fields> records;
    std::optional<QString> error;
};

Parsed parse(const QList<QByteArray> &pieces, SseLinePass pass, qsizetype cap = SseFrameParser::kMaxPendingFrameChars)
{
    SseFrameParser parser(cap, pass);
    Parsed parsed;
    const auto take = [&parsed](const SseRecordBatch &batch) {
        for (const SseRecord record : batch) {
            Fields &fields = parsed.records.emplace_back();
            for (qsizetype i = 0; i < record.fieldCount(); ++i)
                fields.append({record.name(i), record.utf8(i).toByteArray()});
        }
    };
    for (const QByteArray &piece : pieces)
        take(parser.feed(piece));
    take(parser.finish());
    parsed.error = parser.error();
    return parsed;
}

} // namespace

// Random streams of every kind of line, line end and text, cut anywhere, read the same on each line
// pass as the plain reading above; with a small cap every pass fails at the same place.
TEST(SseFrameParserDifferential, RandomStreamsReadAsThePlainRules)
{
    std::mt19937 random(20261220);
    const StreamShape shapes[] = {{40, false, true}, {40, false, false}, {40, true, false}, {400, true, false},
                                  {400, false, false}};
    for (int round = 0; round < 150; ++round) {
        const StreamShape &shape = shapes[size_t(round) % std::size(shapes)];
        const QByteArray stream = randomStream(random, shape);
        const QList<Fields> expected = fieldsOf(referenceRecords(stream));
        const QList<QByteArray> pieces = randomPieces(random, stream);
        for (const SseLinePass pass : kPasses) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", pass " << int(pass));
            const Parsed whole = parse({stream}, pass);
            ASSERT_FALSE(whole.error);
            ASSERT_EQ(whole.records, expected);
            ASSERT_EQ(parse(pieces, pass).records, expected);
        }
        const Parsed cappedPortable = parse(pieces, SseLinePass::portable, 120);
        for (const SseLinePass pass : {SseLinePass::fastest, SseLinePass::avx2}) {
            const Parsed capped = parse(pieces, pass, 120);
            ASSERT_EQ(capped.records, cappedPortable.records) << "round " << round << ", pass " << int(pass);
            ASSERT_EQ(capped.error, cappedPortable.error) << "round " << round << ", pass " << int(pass);
        }
    }
}

// Malformed sequences where the pass's check is carried on: across the boundary of two blocks, across
// the boundary of two pieces, on the line that shows the fault after a frame written straight into the
// batch, and cut off by the end of the stream. Each reads as the plain rules read it, U+FFFD and all.
TEST(SseFrameParserDifferential, MalformedSequencesAtBlockAndPieceBoundaries)
{
    const char *const malformed[] = {
        "\xC0\xAF",         // overlong
        "\xE0\x9F\xBF",     // overlong
        "\xF0\x8F\xBF\xBF", // overlong
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xF5\x80\x80\x80", // past U+10FFFF
        "\xF0\x9F\x98",     // cut short
        "\xE4\xBC",         // cut short
        "\x80",             // stray continuation
        "\xFF",             // no lead at all
    };
    for (const QByteArray &filler : {QByteArray("x"), QByteArray("会")}) {
        for (const QByteArray bad : malformed) {
            for (int lead = 40; lead < 140; ++lead) {
                QByteArray value;
                while (value.size() < lead)
                    value += filler;
                value = value.first(lead - lead % filler.size());
                // The first frame's data line shows the fault after its event line was read.
                const QByteArray frame = "event: e\ndata: " + value + bad + "\nid: 1\n\n";
                for (const QByteArray &stream :
                     {frame + "data: after 会\n\n", frame + "data: " + value + bad, "data: " + value + bad}) {
                    const QList<Fields> expected = fieldsOf(referenceRecords(stream));
                    for (const SseLinePass pass : kPasses) {
                        SCOPED_TRACE(testing::Message() << bad.toHex().toStdString() << " after " << value.size()
                                                        << " bytes, pass " << int(pass) << ", stream "
                                                        << stream.toHex().toStdString());
                        ASSERT_EQ(parse({stream}, pass).records, expected);
                        // Cut in two on and around each malformed sequence.
                        for (const qsizetype at : {stream.indexOf(bad), stream.lastIndexOf(bad)}) {
                            for (qsizetype cut = std::max<qsizetype>(0, at - 3); cut <= std::min(stream.size(), at + 5);
                                 ++cut)
                                ASSERT_EQ(parse({stream.first(cut), stream.sliced(cut)}, pass).records, expected)
                                    << "cut at " << cut;
                        }
                    }
                }
            }
        }
    }
}

// Comments beside, before and after fields, alone (a keep-alive), with a malformed line after them and
// with each line end, cut in two at every byte: each reads as the plain rules read it on each pass.
TEST(SseFrameParserDifferential, CommentFramesCutAnywhere)
{
    const char *const streams[] = {
        ": keep-alive\n\n",
        ": keep-alive\r\n\r\n",
        ": keep-alive\r\r",
        ": a\n: b\n\n\n",
        ": ka\ndata: x\n\n",
        "data: x\n: c\n\n",
        "event: e\n: c\ndata: 会议\n\n",
        ": ka\nid: 1\n\n\n",
        ": ka\ndata: x\ndata: y\n\n",
        "data: a\n\n: k\n\ndata: b\n\n",
        "data: a\n\n: k\nid: 1\n\n",
        ": k\n\n: k\n\nevent: e\n\n",
        ": ka\ndata: \xFF\n\n",
        ": ka \xC3\n\n: k\n\n",
        ":\n\n",
    };
    for (const QByteArray stream : streams) {
        const QList<Fields> expected = fieldsOf(referenceRecords(stream));
        for (const SseLinePass pass : kPasses) {
            SCOPED_TRACE(testing::Message() << "pass " << int(pass) << ", stream " << stream.toHex().toStdString());
            ASSERT_EQ(parse({stream}, pass).records, expected);
            for (qsizetype cut = 0; cut <= stream.size(); ++cut)
                ASSERT_EQ(parse({stream.first(cut), stream.sliced(cut)}, pass).records, expected) << "cut at " << cut;
        }
    }
}

// Streams of many small frames in one piece, so that the pass outgrows the room it made for the
// batch's fields and records again and again, with lines it leaves to the reader between them (on a
// block's first, middle and last byte) and names that start like "data" and "event" but are not.
// Whole and cut into pieces of several sizes, each reads as the plain rules read it on each pass.
TEST(SseFrameParserDifferential, ManySmallFramesOutgrowTheRoomMadeForThem)
{
    const auto repeated = [](const QByteArray &frame, int times, const QByteArray &between, int every) {
        QByteArray stream;
        for (int i = 0; i < times; ++i) {
            stream += frame;
            if (every > 0 && i % every == every - 1)
                stream += between;
        }
        return stream + "\n\n";
    };
    const QByteArray streams[] = {
        repeated("data:1\n\n", 3000, {}, 0),
        repeated(":\n\n", 4000, {}, 0),
        repeated("event:e\ndata:\n\n", 2000, {}, 0),
        repeated("data: 会\r\n\r\n", 2000, "id: 7\r\n\r\n", 37),
        repeated("data:x\n\n", 3000, "id:1\ndata:y\ndata:z\n\n", 13),
        repeated("event: e\ndata: v\n\n", 1500,
                 "datax: 1\n\neventx: 2\ndata: d\n\ndat: 3\n\neven: 4\n\nevent\xC3\xA9: 5\n\ndata\xC3\xA9: 6\n\n", 11),
        repeated("data:\xFF\n\n", 1000, ": c\n\n", 5),
    };
    for (const QByteArray &stream : streams) {
        const QList<Fields> expected = fieldsOf(referenceRecords(stream));
        for (const SseLinePass pass : kPasses) {
            SCOPED_TRACE(testing::Message() << "pass " << int(pass) << ", stream of " << stream.size()
                                            << " bytes starting " << stream.first(24).toHex().toStdString());
            ASSERT_EQ(parse({stream}, pass).records, expected);
            for (const qsizetype size : {1, 7, 64, 65, 1000, 5000}) {
                QList<QByteArray> pieces;
                for (qsizetype at = 0; at < stream.size(); at += size)
                    pieces.append(stream.mid(at, size));
                ASSERT_EQ(parse(pieces, pass).records, expected) << "pieces of " << size;
            }
        }
    }
}

// A frame left open at a piece's end after a frame that ended in it, then read with the next piece's
// head: ended by each kind of blank line, near and far past the head, with a line the reader must take,
// a fault or a cut sequence in it, longer than is kept as bytes, cut again before it ends, and at the
// stream's end. Cut at every byte of the frame, each reads as the plain rules read it on each pass.
TEST(SseFrameParserDifferential, AFrameOpenAtAPiecesEndEndsInTheNext)
{
    const QByteArray first = "data: first\n\n";
    const QByteArray after = "data: " + QByteArray(300, 'x') + "\n\nevent: e\ndata: y\n\n";
    const QByteArray frames[] = {
        "event: message\ndata: {\"a\":1}\n\n",
        "event: e\r\ndata: 会议\r\n\r\n",
        "data: x\r\r",
        "data: x\n\r\n",
        ": keep-alive\n\n",
        "data: a\ndata: b\n\n",
        "id: 7\ndata: z\n\n",
        "data: " + QByteArray(290, 'y') + "\r\n\r\n",
        "data: " + QByteArray(400, 'y') + "\n\n",
        "data: " + QByteArray(1100, 'w') + "\n\n",
        "data: bad \xFF\n\n",
        "data: \xE4\xBC\n\n",
        "data: 会议纪要😀\r\n\r\n",
    };
    const auto check = [](const QByteArray &stream, qsizetype from) {
        const QList<Fields> expected = fieldsOf(referenceRecords(stream));
        for (const SseLinePass pass : kPasses) {
            SCOPED_TRACE(testing::Message() << "pass " << int(pass) << ", stream " << stream.first(48).toHex().toStdString());
            ASSERT_EQ(parse({stream}, pass).records, expected);
            for (qsizetype cut = from; cut < stream.size(); ++cut) {
                ASSERT_EQ(parse({stream.first(cut), stream.sliced(cut)}, pass).records, expected) << "cut at " << cut;
                // Cut again a few bytes on, before the frame ends.
                for (const qsizetype more : {1, 2, 5}) {
                    if (cut + more < stream.size())
                        ASSERT_EQ(parse({stream.first(cut), stream.sliced(cut, more), stream.sliced(cut + more)}, pass)
                                      .records,
                                  expected)
                            << "cut at " << cut << " and " << more << " more";
                }
            }
        }
    };
    for (const QByteArray &frame : frames) {
        check(first + frame + after, first.size());
        // The stream ends in the frame: the last one is read from the bytes kept, also when they are kept
        // from the piece that ends the stream.
        check(first + frame.trimmed(), 0);
    }
}

// A data line ended at each byte of a block of the pass, up to the block's last (the blank line after
// it then opens the next block), followed by each spelling of a line end and a blank line, then by a
// frame of another kind: the frame is cut where the blank line ends, and the next line read from there.
// Each reads as the plain rules read it on each pass, whole and cut just after the data line.
TEST(SseFrameParserDifferential, AFrameEndedRightAfterItsDataLineAtEachByteOfABlock)
{
    const char *const endings[] = {"\n\n", "\n\r\n", "\n\r", "\r\n\n", "\r\r\n", "\r\r", "\r\n\r\n", "\n\n\n"};
    const char *const nextFrames[] = {"data: next\n\n", ": keep-alive\n\n", "event: f\ndata: 会\n\n"};
    for (const QByteArray ending : endings) {
        for (const QByteArray nextFrame : nextFrames) {
            for (int lead = 0; lead < 70; ++lead) {
                // "event: e\n" (9 bytes) and "data: " before the value: the data line ends at byte 15 + lead.
                const QByteArray head = "event: e\ndata: " + QByteArray(lead, 'v');
                const QByteArray stream = head + ending + nextFrame + "data: last\n\n";
                const QList<Fields> expected = fieldsOf(referenceRecords(stream));
                for (const SseLinePass pass : kPasses) {
                    SCOPED_TRACE(testing::Message() << "pass " << int(pass) << ", " << lead << " value bytes, stream "
                                                    << stream.toHex().toStdString());
                    ASSERT_EQ(parse({stream}, pass).records, expected);
                    for (const qsizetype cut : {head.size() + 1, head.size() + 2})
                        ASSERT_EQ(parse({stream.first(cut), stream.sliced(cut)}, pass).records, expected)
                            << "cut at " << cut;
                }
            }
        }
    }
}
