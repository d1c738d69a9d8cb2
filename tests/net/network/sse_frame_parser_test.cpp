#include "network/sse_frame_parser.h"

#include "common/utf8_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace vexo;

namespace vexo {

// Records print as their fields, so that a failure shows what was read.
void PrintTo(const SseEvent &event, std::ostream *out)
{
    *out << '{';
    for (const auto &[name, value] : event.fields)
        *out << '"' << name.toStdString() << "\": \"" << value.text().toStdString() << "\" ";
    *out << '}';
}

} // namespace vexo

namespace {

QList<SseEvent> parseChunks(const QList<QByteArray> &chunks)
{
    SseFrameParser parser;
    QList<SseEvent> events;
    for (const QByteArray &chunk : chunks)
        events += parser.feed(chunk).toEvents();
    events += parser.finish().toEvents();
    return events;
}

QList<SseEvent> parseEveryByteApart(const QByteArray &bytes)
{
    QList<QByteArray> chunks;
    for (char c : bytes)
        chunks.append(QByteArray(1, c));
    return parseChunks(chunks);
}

SseEvent record(QList<QPair<QString, QString>> fields)
{
    return SseEvent{SseEvent::Fields(fields.begin(), fields.end())};
}

} // namespace

TEST(SseFrameParser, LineEndStylesGiveTheSameRecords)
{
    const QList<SseEvent> expected{record({{"event", "a"}, {"data", "1"}}), record({{"data", "2"}})};
    for (const QByteArray &stream : {QByteArray("event: a\r\ndata: 1\r\n\r\ndata: 2\r\n\r\n"),
                                     QByteArray("event: a\ndata: 1\n\ndata: 2\n\n"),
                                     QByteArray("event: a\rdata: 1\r\rdata: 2\r\r")}) {
        EXPECT_EQ(parseChunks({stream}), expected) << stream.toStdString();
        EXPECT_EQ(parseEveryByteApart(stream), expected) << stream.toStdString();
    }
}

TEST(SseFrameParser, DataLinesJoinWithOneLeadingSpaceDropped)
{
    EXPECT_EQ(parseChunks({"data:a\ndata: b\ndata:  c\n\n"}), QList<SseEvent>{record({{"data", "a\nb\n c"}})});
}

TEST(SseFrameParser, CommentsAndFieldRules)
{
    const struct
    {
        const char *frame;
        std::optional<SseEvent> expected;
    } cases[] = {
        {": ping\n: again", SseFrameParser::keepaliveRecord()},
        {": ping\ndata: x", record({{"data", "x"}})},
        {" event : value", record({{"event", "value"}})},
        {"flag", record({{"flag", ""}})},
        {"event: a\nevent: b", record({{"event", "b"}})},
        {"", std::nullopt},
        {"\n\n", std::nullopt},
        {"id: 7\nretry: 10", record({{"id", "7"}, {"retry", "10"}})},
        {"data: a:b", record({{"data", "a:b"}})},
        // Empty values one after another (compared with an empty, pointer-less view).
        {"event:\nid:\nflag", record({{"event", ""}, {"id", ""}, {"flag", ""}})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SseFrameParser::parseFields(c.frame), c.expected) << c.frame;
}

TEST(SseFrameParser, ThreeLineFeedsAreOneBoundary)
{
    EXPECT_EQ(parseChunks({"data: a\n\n\ndata: b\n\n"}),
              (QList<SseEvent>{record({{"data", "a"}}), record({{"data", "b"}})}));
}

TEST(SseFrameParser, UnterminatedLastFrameStillCounts)
{
    EXPECT_EQ(parseChunks({"data: a\n\ndata: tail"}), (QList<SseEvent>{record({{"data", "a"}}), record({{"data", "tail"}})}));
}

TEST(SseFrameParser, SplitCharactersAndLineEndsReadWhole)
{
    const QByteArray bytes = QStringLiteral("data: 会议\r\n\r\n").toUtf8();
    EXPECT_EQ(parseEveryByteApart(bytes), QList<SseEvent>{record({{"data", QStringLiteral("会议")}})});
    // CR at the end of one chunk, LF at the start of the next: one line end, not a blank line.
    EXPECT_EQ(parseChunks({"event: a\r", "\ndata: 1\r\n\r\n"}), QList<SseEvent>{record({{"event", "a"}, {"data", "1"}})});
}

TEST(SseFrameParser, MalformedUtf8BecomesReplacementCharacters)
{
    const QList<SseEvent> events = parseChunks({QByteArray("data: a\xff" "b\n\n")});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("data"), QStringLiteral("a\uFFFDb"));
}

// Consumers parse data from its UTF-8: the bytes as they came when they are well-formed, else the
// encoding of the text read from them, so both readings of a value always agree.
TEST(SseFrameParser, DataUtf8AgreesWithItsText)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        QByteArray text; // the data's text, as UTF-8
    };
    const QList<Case> cases{
        {"ascii", {"data: {\"a\":1}\n\n"}, "{\"a\":1}"},
        {"chinese and emoji", {"data: 会议 😀\n\n"}, "会议 😀"},
        {"leading U+FEFF is a character", {"data: \xEF\xBB\xBFx\n\n"}, "\xEF\xBB\xBFx"},
        {"stray byte", {"data: a\xFF" "b\n\n"}, "a\xEF\xBF\xBD" "b"},
        {"overlong", {"data: \xC0\xAF\n\n"}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", {"data: \xED\xA0\x80!\n\n"}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
        {"cut at the end", {"data: ok\xE4\xBC\n\n"}, "ok\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"joined lines", {"data: a\ndata: \xFF\n\n"}, "a\n\xEF\xBF\xBD"},
        {"held over a chunk's end", {"data: 会", "议\n", "\n"}, "会议"},
        {"frame left open by the chunk", {"data: abc\n", "\n"}, "abc"},
        {"trimmed at the stream's end", {"data: abc  \n"}, "abc"},
        {"trimmed after a chunk's end", {"data: abc  ", "\n"}, "abc"},
    };
    for (const Case &c : cases) {
        const QList<SseEvent> events = parseChunks(c.chunks);
        ASSERT_EQ(events.size(), 1) << c.name;
        const std::optional<QByteArray> utf8 = events[0].utf8Value(QStringLiteral("data"));
        ASSERT_TRUE(utf8) << c.name;
        EXPECT_EQ(*utf8, c.text) << c.name;
        EXPECT_EQ(events[0].value(QStringLiteral("data")), textFromUtf8(c.text)) << c.name;
        EXPECT_TRUE(isWellFormedUtf8(*utf8)) << c.name;
        EXPECT_EQ(events[0].utf8View(QStringLiteral("data")), QByteArrayView(c.text)) << c.name;
    }
    EXPECT_EQ(record({{"data", QStringLiteral("会议")}}).utf8Value(QStringLiteral("data")), QStringLiteral("会议").toUtf8());
    EXPECT_EQ(record({{"data", "x"}}).utf8Value(QStringLiteral("event")), std::nullopt);
}

// A batch holds the chunk its values lie in instead of copying them, so its records stay as they were
// read when the caller reuses its buffer (writing to it) or lets it go as soon as feed returns. Raw data,
// which has no storage to share, is copied once.
TEST(SseFrameParser, RecordsOutliveTheChunksTheyWereReadFrom)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        bool raw; // the chunks handed over as raw data over the caller's buffer
        QList<QByteArray> data;
    };
    const QList<Case> cases{
        {"one chunk", {"event: a\ndata: {\"n\":1}\n\ndata: 会议\n\n"}, false, {"{\"n\":1}", "会议"}},
        {"a frame left open by its chunk", {"data: first\nevent: x", "\n\n"}, false, {"first"}},
        {"a line split across chunks", {"data: fir", "st\n\n"}, false, {"first"}},
        {"a frame over three chunks", {"data: one\n", "id: 7\n", "\ndata: two\n\n"}, false, {"one", "two"}},
        {"raw data", {"data: first\nevent: x", "\n\ndata: next\n\n"}, true, {"first", "next"}},
        {"after a byte-order mark", {"\xEF\xBB", "\xBF" "data: first\n\n"}, false, {"first"}},
        {"data of two lines", {"data: a\ndata: b\n\n"}, false, {"a\nb"}},
    };
    for (const Case &c : cases) {
        SseFrameParser parser;
        QList<SseRecordBatch> batches;
        for (const QByteArray &text : c.chunks) {
            std::string buffer = text.toStdString();
            // An array of its own, shared with nothing else, as a network read hands it over.
            QByteArray chunk = c.raw ? QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size()))
                                     : QByteArray(buffer.data(), qsizetype(buffer.size()));
            const char *const firstByte = chunk.constData();
            batches.append(parser.feed(chunk));
            // The caller reads its next bytes into the same buffer, then lets it go.
            if (!c.raw) {
                ASSERT_EQ(chunk.constData(), firstByte) << c.name;
                std::fill(chunk.begin(), chunk.end(), '#');
            }
            std::fill(buffer.begin(), buffer.end(), '#');
        }
        batches.append(parser.finish());
        QList<QByteArrayView> data;
        for (const SseRecordBatch &batch : batches) {
            for (const SseRecord &record : batch)
                data.append(record.utf8View(u"data").value_or(QByteArrayView("(none)")));
        }
        ASSERT_EQ(data.size(), c.data.size()) << c.name;
        for (qsizetype i = 0; i < data.size(); ++i)
            EXPECT_EQ(data[i], QByteArrayView(c.data[i])) << c.name << " record " << i;
        // A copy of a batch reads the same after the original goes.
        const SseRecordBatch copy = [&] {
            const QList<SseRecordBatch> moved = std::move(batches);
            return *std::find_if(moved.begin(), moved.end(), [](const SseRecordBatch &batch) { return !batch.isEmpty(); });
        }();
        EXPECT_EQ(copy.first().utf8View(u"data"), QByteArrayView(c.data.first())) << c.name;
    }
}

// A batch's room is handed on to a later batch once it is let go, wherever it is let go: batches of
// chunks of every size, some kept, some dropped at once and some let go on another thread, each still
// read as it did when it was made.
TEST(SseFrameParser, BatchesReadTheirOwnRecordsWhicheverAreLetGoAndWhere)
{
    QByteArray stream;
    for (int n = 0; stream.size() < 900'000; ++n)
        stream += "event: e" + QByteArray::number(n % 7) + "\ndata: {\"n\":" + QByteArray::number(n) + ",\"t\":\"会议\"}\n\n";
    // From under the smallest room kept to past the largest.
    constexpr std::array<qsizetype, 9> kSizes{90, 700, 1500, 3000, 9000, 20000, 45000, 70000, 200000};
    SseFrameParser parser;
    std::vector<std::pair<SseRecordBatch, QList<SseEvent>>> kept;
    std::vector<SseRecordBatch> elsewhere;
    const auto letGoElsewhere = [&elsewhere] {
        std::thread([batches = std::move(elsewhere)]() mutable { batches.clear(); }).join();
        elsewhere.clear();
    };
    qsizetype records = 0;
    for (qsizetype at = 0, turn = 0; at < stream.size(); ++turn) {
        const qsizetype size = std::min(kSizes[size_t(turn) % kSizes.size()], stream.size() - at);
        SseRecordBatch batch = parser.feed(stream.mid(at, size));
        at += size;
        records += batch.size();
        switch (turn % 3) {
        case 0: kept.emplace_back(batch, batch.toEvents()); break;
        case 1: elsewhere.push_back(std::move(batch)); break;
        default: break; // let go here at once
        }
        if (turn % 10 == 9)
            letGoElsewhere();
    }
    letGoElsewhere();
    EXPECT_EQ(records + parser.finish().size(), stream.count("\n\n"));
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i].first.toEvents(), kept[i].second) << "kept batch " << i;
}

// A chunk's lines are checked for well-formed UTF-8 at once; a malformed value among good ones is still
// read with replacement characters, and the good ones as they came.
TEST(SseFrameParser, OneMalformedValueAmongGoodOnesIsReplacedAlone)
{
    const QList<SseEvent> events = parseChunks({"data: ok\n\nevent: \xFE\ndata: a\xFF" "b\n\ndata: 会议\n\ndata: x", "\xE4\xBC\n\n"});
    ASSERT_EQ(events.size(), 4);
    const QList<QByteArray> expected{"ok", "a\xEF\xBF\xBD" "b", "会议", "x\xEF\xBF\xBD\xEF\xBF\xBD"};
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QByteArrayView data = *events[i].utf8View(QStringLiteral("data"));
        EXPECT_EQ(data, QByteArrayView(expected[i])) << "record " << i;
        EXPECT_TRUE(isWellFormedUtf8(data)) << "record " << i;
    }
    EXPECT_EQ(events[1].value(QStringLiteral("event")), QStringLiteral("\uFFFD"));
}

// Values from one chunk share its storage: a record costs no copy of its data.
TEST(SseFrameParser, DataValuesViewTheChunkTheyArrivedIn)
{
    const QByteArray chunk("data: alpha\n\nevent: e\ndata: beta\n\n");
    SseFrameParser parser;
    const SseRecordBatch events = parser.feed(chunk);
    ASSERT_EQ(events.size(), 2);
    const char *const begin = chunk.constData();
    const char *const end = begin + chunk.size();
    for (const SseRecord &event : events) {
        const QByteArrayView data = *event.utf8View(QStringLiteral("data"));
        EXPECT_TRUE(data.data() >= begin && data.data() + data.size() <= end) << data.toByteArray().toStdString();
    }
    EXPECT_EQ(events[0].utf8View(QStringLiteral("event")), std::nullopt);
    EXPECT_EQ(events[1].utf8View(QStringLiteral("event")), QByteArrayView("e"));
}

TEST(SseFrameParser, KeepaliveIsRecognised)
{
    EXPECT_TRUE(SseFrameParser::isKeepalive(SseFrameParser::keepaliveRecord()));
    EXPECT_FALSE(SseFrameParser::isKeepalive(record({{"data", "1"}})));
}

TEST(SseFrameParser, OversizedPendingFrameFailsTheStreamAndStopsGrowing)
{
    SseFrameParser parser(64);
    // Complete frames of any number never trip the cap; only the open tail counts.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(parser.feed("data: 0123456789012345678901234567890123456789\n\n").size(), 1);
    EXPECT_FALSE(parser.failed());

    const auto before = parser.feed("data: " + QByteArray(40, 'x'));
    EXPECT_TRUE(before.isEmpty());
    EXPECT_FALSE(parser.failed());
    EXPECT_TRUE(parser.feed(QByteArray(40, 'y')).isEmpty());
    ASSERT_TRUE(parser.failed());
    EXPECT_TRUE(parser.error()->contains("exceeds"));
    // Once failed, later frames and the end yield nothing.
    EXPECT_TRUE(parser.feed("\n\ndata: ok\n\n").isEmpty());
    EXPECT_TRUE(parser.finish().isEmpty());
    EXPECT_EQ(SseFrameParser::kMaxPendingFrameChars, 4 * 1024 * 1024);
}

// Any chunking of one byte stream yields the records of the stream read in one piece: every split into
// two pieces, and many random splits into up to 40 pieces.
TEST(SseFrameParser, AnyChunkingGivesTheSameRecords)
{
    const QByteArray stream = QStringLiteral("event: delta\r\ndata: {\"text\":\"会议纪要\"}\r\n\r\n"
                                             ": keep-alive\n\n"
                                             "data:first\rdata:  second \r\r"
                                             "id: 42\nevent: done\ndata: 😀 end\n\n\n"
                                             " retry : 10\r\n: note\r\ndata\r\n\r\n"
                                             "data: tail without blank line ✓")
                                  .toUtf8();
    const QList<SseEvent> whole = parseChunks({stream});
    ASSERT_EQ(whole.size(), 6);
    EXPECT_EQ(whole[0].value("data"), QStringLiteral("{\"text\":\"会议纪要\"}"));
    EXPECT_TRUE(SseFrameParser::isKeepalive(whole[1]));
    EXPECT_EQ(whole[2].value("data"), QStringLiteral("first\n second "));
    EXPECT_EQ(whole[4], record({{"retry", "10"}, {"data", ""}}));
    EXPECT_EQ(whole[5].value("data"), QStringLiteral("tail without blank line ✓"));

    for (qsizetype at = 0; at <= stream.size(); ++at)
        ASSERT_EQ(parseChunks({stream.left(at), stream.mid(at)}), whole) << "split at " << at;

    std::mt19937 random(20261215);
    for (int round = 0; round < 500; ++round) {
        std::uniform_int_distribution<qsizetype> position(0, stream.size());
        QList<qsizetype> cuts;
        const int pieces = std::uniform_int_distribution<int>(1, 40)(random);
        for (int i = 0; i < pieces; ++i)
            cuts.append(position(random));
        std::sort(cuts.begin(), cuts.end());
        QList<QByteArray> chunks;
        qsizetype from = 0;
        for (qsizetype cut : cuts) {
            chunks.append(stream.mid(from, cut - from)); // empty chunks included on purpose
            from = cut;
        }
        chunks.append(stream.mid(from));
        ASSERT_EQ(parseChunks(chunks), whole) << "round " << round;
    }
}

// A frame closed by a blank line is cut as it is, however the stream ends; only an unterminated tail
// at the end of the stream is trimmed.
TEST(SseFrameParser, TerminatedLastFrameKeepsItsTrailingSpaces)
{
    const struct
    {
        const char *stream;
        const char *data;
    } cases[] = {
        {"data: a  \r\r", "a  "},
        {"data: a  \n\n", "a  "},
        {"data: a  \r\n\r\n", "a  "},
        {"data: a  \n\r", "a  "},
        {"data: b\n\ndata: a  \r\r", "a  "},
        {"data: a  ", "a"},
        {"data: a  \r", "a"},
    };
    for (const auto &c : cases) {
        const QByteArray stream(c.stream);
        const QList<SseEvent> whole = parseChunks({stream});
        ASSERT_FALSE(whole.isEmpty()) << c.stream;
        EXPECT_EQ(whole.constLast().value("data"), QString::fromLatin1(c.data)) << c.stream;
        EXPECT_EQ(parseEveryByteApart(stream), whole) << c.stream;
    }
}

// A frame ended by CR CR is handed over with the chunk that closes it, not held back for an LF.
TEST(SseFrameParser, CrCrFrameIsDeliveredWithoutWaitingForTheNextChunk)
{
    SseFrameParser parser;
    EXPECT_EQ(parser.feed("data: a\r\r").toEvents(), QList<SseEvent>{record({{"data", "a"}})});
    // The LF that may follow belongs to that line end and starts no frame of its own.
    EXPECT_EQ(parser.feed("\ndata: b\r\r").toEvents(), QList<SseEvent>{record({{"data", "b"}})});
    EXPECT_TRUE(parser.finish().isEmpty());
}

// Each record is handed over with the chunk that brings the end of its blank line, whichever line ends
// the stream uses and wherever the chunks before were cut, and never earlier.
TEST(SseFrameParser, EachRecordArrivesWithTheChunkThatClosesItsFrame)
{
    const struct
    {
        const char *text;
        const char *terminator;
    } frames[] = {{"event: a\ndata: 1", "\n\n"}, {"data: 2", "\r\n\r\n"}, {"data: 3", "\r\r"},
                  {": ping", "\n\n"},          {"data: 4", "\n\r\n"},    {"data: 5\r\ndata: 6", "\n\n"}};
    QByteArray stream;
    QList<qsizetype> closedAt; // the stream length at which each frame is complete
    for (const auto &frame : frames) {
        const QByteArray terminator(frame.terminator);
        stream += frame.text;
        // A CR ending the bytes so far is already a line end; the LF after it adds nothing.
        closedAt.append(stream.size() + terminator.size() - (terminator.endsWith("\r\n") ? 1 : 0));
        stream += terminator;
    }
    for (const qsizetype first : {qsizetype(3), qsizetype(12)}) {
        for (qsizetype second = first; second <= stream.size(); ++second) {
            SseFrameParser parser;
            qsizetype received = parser.feed(stream.left(first)).size();
            received += parser.feed(stream.mid(first, second - first)).size();
            const auto expected = std::count_if(closedAt.begin(), closedAt.end(), [&](qsizetype at) { return at <= second; });
            ASSERT_EQ(received, expected) << "chunks cut at " << first << " and " << second;
            received += parser.feed(stream.mid(second)).size();
            received += parser.finish().size();
            ASSERT_EQ(received, qsizetype(std::size(frames))) << "chunks cut at " << first << " and " << second;
        }
    }
}

TEST(SseFrameParser, DataLinesOfOneFrameFollowTheFieldRulesInOrder)
{
    // A bare "data" line sets the value to empty; later data lines append to that.
    EXPECT_EQ(parseChunks({"data: 1\nid: 5\ndata:2\ndata\ndata: 3\n\n"}),
              QList<SseEvent>{record({{"data", "\n3"}, {"id", "5"}})});
    EXPECT_EQ(parseChunks({"data\ndata: x\n\n"}), QList<SseEvent>{record({{"data", "x"}})});
}

TEST(SseFrameParser, ManyDataLinesJoinIntoOneValue)
{
    constexpr int kLines = 300000;
    QByteArray stream;
    QStringList expected;
    // Short lines, so that the frame stays under the cap.
    for (int i = 0; i < kLines; ++i) {
        const bool wide = i % 1000 == 0;
        stream += "data:" + QByteArray::number(i) + (wide ? "纪" : "") + "\r\n";
        expected << QString::number(i) + (wide ? QStringLiteral("纪") : QString());
    }
    stream += "\r\n";
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < stream.size(); at += 1400)
        chunks.append(stream.mid(at, 1400));
    const QList<SseEvent> events = parseChunks(chunks);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("data"), expected.join(QLatin1Char('\n')));
}

TEST(SseFrameParser, OnlyTheStreamsFirstBytesMayBeAByteOrderMark)
{
    const QByteArray stream("\xEF\xBB\xBF" "data: a\n\ndata: \xEF\xBB\xBF" "b\n\n");
    const QList<SseEvent> expected{record({{"data", "a"}}), record({{"data", QStringLiteral("\uFEFFb")}})};
    EXPECT_EQ(parseChunks({stream}), expected);
    EXPECT_EQ(parseEveryByteApart(stream), expected);
}

TEST(SseFrameParser, CapCountsCharactersNotBytes)
{
    // 40 characters of three bytes each stay under a cap of 64 characters.
    SseFrameParser parser(64);
    QByteArray wide;
    for (int i = 0; i < 40; ++i)
        wide += "纪";
    EXPECT_TRUE(parser.feed("data: " + wide).isEmpty());
    EXPECT_FALSE(parser.failed());
    EXPECT_EQ(parser.feed("\n\n").size(), 1);
    EXPECT_TRUE(parser.feed("data: " + wide + wide).isEmpty());
    EXPECT_TRUE(parser.failed());
}

namespace {

// Every split into two pieces, each byte apart, and random splits into up to 20 pieces.
void expectAnyChunkingGives(const QByteArray &stream, const QList<SseEvent> &expected)
{
    ASSERT_EQ(parseChunks({stream}), expected) << stream.toStdString();
    ASSERT_EQ(parseEveryByteApart(stream), expected) << stream.toStdString();
    for (qsizetype at = 0; at <= stream.size(); ++at)
        ASSERT_EQ(parseChunks({stream.left(at), stream.mid(at)}), expected) << stream.toStdString() << " split at " << at;
    std::mt19937 random(uint(stream.size()));
    for (int round = 0; round < 50; ++round) {
        QList<QByteArray> chunks;
        for (qsizetype from = 0; from < stream.size();) {
            const qsizetype size = std::uniform_int_distribution<qsizetype>(0, 7)(random);
            chunks.append(stream.mid(from, size));
            from += size;
        }
        ASSERT_EQ(parseChunks(chunks), expected) << stream.toStdString() << " round " << round;
    }
}

} // namespace

// The wire rules, each as a small stream with the records it gives, read whole, a byte at a time, split
// at every offset and cut at random.
TEST(SseFrameParser, WireRulesHoldWhereverTheChunksAreCut)
{
    const struct
    {
        const char *name;
        QByteArray stream;
        QList<SseEvent> expected;
    } cases[] = {
        {"LF", "event: a\ndata: 1\n\n", {record({{"event", "a"}, {"data", "1"}})}},
        {"CR LF", "event: a\r\ndata: 1\r\n\r\n", {record({{"event", "a"}, {"data", "1"}})}},
        {"CR", "event: a\rdata: 1\r\r", {record({{"event", "a"}, {"data", "1"}})}},
        {"mixed line ends", "data: 1\r\ndata: 2\rdata: 3\n\r\n", {record({{"data", "1\n2\n3"}})}},
        {"data of many lines", "data: a\ndata:b\ndata:  c\ndata\ndata: d\n\n", {record({{"data", "\nd"}})}},
        {"an empty data line joins", "data: a\ndata:\ndata: b\n\n", {record({{"data", "a\n\nb"}})}},
        {"comments beside fields", ": hello\ndata: x\n: bye\n\n", {record({{"data", "x"}})}},
        {"keep-alives", ": ping\n\n:\n\n", {SseFrameParser::keepaliveRecord(), SseFrameParser::keepaliveRecord()}},
        {"id, retry and event", "id: 42\nretry: 3000\nevent: done\ndata: {}\n\n",
         {record({{"id", "42"}, {"retry", "3000"}, {"event", "done"}, {"data", "{}"}})}},
        {"a repeated field keeps its place", "id: 1\nevent: a\nid: 2\n\n", {record({{"id", "2"}, {"event", "a"}})}},
        {"a field of its own name", "x-trace: t1\nflag\n\n", {record({{"x-trace", "t1"}, {"flag", ""}})}},
        {"colons in a value", "data: a:b: c\n\n", {record({{"data", "a:b: c"}})}},
        {"no space after the colon", "data:x\n\n", {record({{"data", "x"}})}},
        {"blank lines between frames", "\n\ndata: 1\n\n\n\ndata: 2\n\n", {record({{"data", "1"}}), record({{"data", "2"}})}},
        {"wide characters", "data: 会议纪要 😀\n\n", {record({{"data", QStringLiteral("会议纪要 😀")}})}},
        {"malformed UTF-8", "event: \xFF\ndata: a\xE4\xBC\n\n", {record({{"event", "\uFFFD"}, {"data", "a\uFFFD\uFFFD"}})}},
        {"a byte-order mark first", "\xEF\xBB\xBF" "data: 1\n\n", {record({{"data", "1"}})}},
        {"an unterminated last frame", "data: 1\n\ndata: tail  ", {record({{"data", "1"}}), record({{"data", "tail"}})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectAnyChunkingGives(c.stream, c.expected);
    }
}

// A frame is read by the same field rules whether a blank line ends it or the stream does; only the
// frame the stream ends is read as its text trimmed as a whole: white space at its two ends, lines of
// white space included, is gone, and white space inside it stays.
TEST(SseFrameParser, FrameEndedByTheStreamReadsAsItsTrimmedText)
{
    const char *frames[] = {
        "data: a  ",
        "data: a\n  \n\t",
        "data: a\ndata: b \xE3\x80\x80",     // ideographic space
        "data: a\ndata:   ",
        "data: a\ndata: b\xC2\xA0\r\n\xE2\x80\x83 ", // no-break space, em space
        "event: e\n \ndata: y\n \t",        // the inner line of white space is a field, the outer one not
        "data: a\n \ndata: b\n\n",
        " : comment\ndata: x",              // white space first: a field without name, or a comment
        "  \ndata: x  ",
        "\xC2\xA0" "data: x  ",
        "data: x\xE2\x80",                  // half a space: not white space
        "data: x\x80\x80\x80\xE3\x80\x80",
        "data: x\xE2\xE2\x80\x80",
        "flag  \n  ",
        "id: 1\nretry: 5 \n: note  ",
        "data: 1\ndata\ndata: 2 \r",
        "data:\xe7\xba\xaa \xe7\xba\xaa\xe3\x80\x80",
    };
    for (const char *frame : frames) {
        const QByteArray text(frame);
        const QString trimmed = textFromUtf8(text).trimmed();
        const std::optional<SseEvent> asText = SseFrameParser::parseFields(trimmed);
        const std::optional<SseEvent> asIs = SseFrameParser::parseFields(textFromUtf8(text));
        QList<SseEvent> ended{record({{"data", "before"}})};
        if (asText)
            ended.append(*asText);
        expectAnyChunkingGives("data: before\n\n" + text, ended);
        QList<SseEvent> cut{record({{"data", "before"}})};
        if (asIs)
            cut.append(*asIs);
        expectAnyChunkingGives("data: before\n\n" + text + "\n\n", cut);
    }
    // The outcomes the rule gives, spelt out for a few of them.
    EXPECT_EQ(parseChunks({"data: a\ndata: b \xE3\x80\x80"}), QList<SseEvent>{record({{"data", "a\nb"}})});
    EXPECT_EQ(parseChunks({"event: e\n \ndata: y\n \t"}),
              QList<SseEvent>{record({{"event", "e"}, {"", ""}, {"data", "y"}})});
    EXPECT_EQ(parseChunks({"event: e\n \ndata: y\n \t\n\n"}),
              QList<SseEvent>{record({{"event", "e"}, {"", ""}, {"data", "y"}})});
    EXPECT_EQ(parseChunks({" : comment\ndata: x"}), QList<SseEvent>{record({{"data", "x"}})});
    EXPECT_EQ(parseChunks({" : comment\ndata: x\n\n"}), QList<SseEvent>{record({{"", "comment"}, {"data", "x"}})});
}

// The cap counts the open frame's characters however its bytes are cut, a character split included.
TEST(SseFrameParser, CapCountsCharactersAcrossChunks)
{
    const struct
    {
        qsizetype chunkSize;
        int wideCharacters;
        bool fails;
    } cases[] = {{1, 50, false}, {1, 51, true}, {2, 50, false}, {2, 51, true}, {5, 50, false}, {5, 51, true}};
    for (const auto &c : cases) {
        QByteArray frame("data: ");
        for (int i = 0; i < c.wideCharacters; ++i)
            frame += "纪";
        SseFrameParser parser(64);
        EXPECT_EQ(parser.feed("data: done\n\ndata: x\n").size(), 1);
        for (qsizetype at = 0; at < frame.size(); at += c.chunkSize)
            EXPECT_TRUE(parser.feed(frame.mid(at, c.chunkSize)).isEmpty());
        // The open frame also holds "data: x" and its line end: 8 + 6 + 50 characters reach the cap.
        EXPECT_EQ(parser.failed(), c.fails) << c.chunkSize << " " << c.wideCharacters;
    }
}

// A CR LF that ends a chunk is a whole line end: an LF opening the next chunk is the blank line that
// closes the frame, never the rest of that line end.
TEST(SseFrameParser, LineEndCompleteAtAChunksEndLeavesTheNextLfABlankLine)
{
    SseFrameParser parser;
    EXPECT_TRUE(parser.feed("data: a\r\n").isEmpty());
    EXPECT_EQ(parser.feed("\ndata: b\n").toEvents(), QList<SseEvent>{record({{"data", "a"}})});
    EXPECT_EQ(parser.feed("\r\n").toEvents(), QList<SseEvent>{record({{"data", "b"}})});
    EXPECT_EQ(parser.feed("\n: ping\n\n").toEvents(), QList<SseEvent>{SseFrameParser::keepaliveRecord()});
    EXPECT_TRUE(parser.finish().isEmpty());
}

// A large chunk of lines of every length and every line-end style: each line end is found wherever it
// falls in the chunk, a CR LF cut at any position included, read whole or in a few large pieces.
TEST(SseFrameParser, LineEndsAreFoundAnywhereInALargeChunk)
{
    const char *const lineEnds[] = {"\n", "\r\n", "\r"};
    // The parser looks at 64 bytes at a time and 4096 bytes a window; a CR LF is cut by both edges.
    bool crLfCutByABlockEdge = false;
    bool crLfCutByAWindowEdge = false;
    for (int shift = 0; shift < 70; ++shift) {
        SCOPED_TRACE(shift);
        // A comment line of its own length moves every later line end by one byte a turn.
        QByteArray stream = ": " + QByteArray(shift, 'x') + "\n\n";
        QList<SseEvent> expected{SseFrameParser::keepaliveRecord()};
        for (int frame = 0; frame < 400; ++frame) {
            const char *end = lineEnds[frame % 3];
            const char *otherEnd = lineEnds[(frame / 3) % 3];
            const QByteArray data(frame % 157, char('a' + frame % 26));
            const QByteArray event = "e" + QByteArray::number(frame);
            stream += "event: " + event + end + "data: " + data + otherEnd;
            if (frame % 7 == 0) {
                stream += QByteArray("id: ") + QByteArray::number(frame) + otherEnd;
                expected.append(record({{"event", QString::fromLatin1(event)},
                                        {"data", QString::fromLatin1(data)},
                                        {"id", QString::number(frame)}}));
            } else {
                expected.append(record({{"event", QString::fromLatin1(event)}, {"data", QString::fromLatin1(data)}}));
            }
            stream += otherEnd;
        }
        for (qsizetype at = 63; at + 1 < stream.size(); at += 64) {
            const bool cut = stream[at] == '\r' && stream[at + 1] == '\n';
            crLfCutByABlockEdge = crLfCutByABlockEdge || cut;
            crLfCutByAWindowEdge = crLfCutByAWindowEdge || (cut && (at + 1) % 4096 == 0);
        }
        ASSERT_EQ(parseChunks({stream}), expected);
        QList<QByteArray> pieces;
        for (qsizetype from = 0; from < stream.size(); from += 5000 + shift)
            pieces.append(stream.mid(from, 5000 + shift));
        ASSERT_EQ(parseChunks(pieces), expected);
    }
    EXPECT_TRUE(crLfCutByABlockEdge);
    EXPECT_TRUE(crLfCutByAWindowEdge);
}

// Streams of many tiny frames in one chunk, and lines far longer than a chunk, read the same whole, in
// pieces of every size around the parser's sixty-four-byte blocks and a network read, and cut in two at
// every offset beside each line end.
TEST(SseFrameParser, DenseFramesAndLongLinesReadTheSameInAnyPieces)
{
    const auto tinyFrames = [](const char *lineEnd, QList<SseEvent> &expected) {
        QByteArray stream;
        for (int i = 0; i < 6000; ++i) {
            const QByteArray digit = QByteArray::number(i % 10);
            stream += "data:" + digit + lineEnd + lineEnd;
            expected.append(record({{"data", QString::fromLatin1(digit)}}));
        }
        return stream;
    };
    const QByteArray longValue(200000, 'x');
    const QString wideValue(50000, QChar(0x4F1A));
    const struct
    {
        const char *name;
        QByteArray stream;
        QList<SseEvent> expected;
    } cases[] = {
        {"tiny frames, LF", {}, {}},
        {"tiny frames, CR LF", {}, {}},
        {"a data line across many chunks",
         "event: big\ndata: " + longValue + "\r\n\r\ndata: after\n\n",
         {record({{"event", "big"}, {"data", QString::fromLatin1(longValue)}}), record({{"data", "after"}})}},
        {"a comment across many chunks, then the frame's data",
         ": " + longValue + "\r\ndata: 1\r\n\r\n",
         {record({{"data", "1"}})}},
        {"wide characters across many chunks", "data: " + wideValue.toUtf8() + "\r\r", {record({{"data", wideValue}})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<SseEvent> expected = c.expected;
        QByteArray stream = c.stream;
        if (stream.isEmpty())
            stream = tinyFrames(QByteArrayView(c.name).endsWith("CR LF") ? "\r\n" : "\n", expected);
        ASSERT_EQ(parseChunks({stream}), expected);
        for (const qsizetype size : {1, 7, 63, 64, 65, 1399, 4096}) {
            if (size == 1 && stream.size() > 100000)
                continue;
            QList<QByteArray> pieces;
            for (qsizetype from = 0; from < stream.size(); from += size)
                pieces.append(stream.mid(from, size));
            ASSERT_EQ(parseChunks(pieces), expected) << "pieces of " << size;
        }
        // Two pieces, cut on and beside each line end of the long lines (every eightieth of the tiny ones').
        const int every = stream.size() < 100000 ? 80 : 1;
        int lineEnds = 0;
        for (qsizetype at = 0; at < stream.size(); ++at) {
            if ((stream[at] != '\n' && stream[at] != '\r') || lineEnds++ % every != 0)
                continue;
            for (qsizetype cut = std::max<qsizetype>(0, at - 2); cut <= std::min(stream.size(), at + 3); ++cut)
                ASSERT_EQ(parseChunks({stream.left(cut), stream.mid(cut)}), expected) << "cut at " << cut;
        }
    }
}

// A known name is found by its kind as by its text: only fields the stream names exactly so, a
// comment frame's keep-alive or a field the stream itself calls "_keepalive"; a name that only trims
// to a known one is a field of its own, found by its text alone.
TEST(SseFrameParser, KnownNamesFoundByKindAsByText)
{
    struct Case
    {
        const char *name;
        QByteArray stream;
        SseFieldKind kind;
        const char16_t *text;
        std::optional<QByteArrayView> value;
    };
    const Case cases[] = {
        {"data", "event: e\ndata: d\n\n", SseFieldKind::data, u"data", QByteArrayView("d")},
        {"event", "data: d\nevent: e\n\n", SseFieldKind::event, u"event", QByteArrayView("e")},
        {"no event", "data: d\n\n", SseFieldKind::event, u"event", std::nullopt},
        {"id", "data: d\nid: 7\n\n", SseFieldKind::id, u"id", QByteArrayView("7")},
        {"retry", "retry: 30\ndata: d\n\n", SseFieldKind::retry, u"retry", QByteArrayView("30")},
        {"the last of two events", "event: a\nevent: b\ndata: d\n\n", SseFieldKind::event, u"event", QByteArrayView("b")},
        {"comments alone", ": ping\n\n", SseFieldKind::keepalive, u"_keepalive", QByteArrayView("1")},
        {"named keep-alive", "data: d\n_keepalive: 5\n\n", SseFieldKind::keepalive, u"_keepalive", QByteArrayView("5")},
        {"no keep-alive", "data: d\n\n", SseFieldKind::keepalive, u"_keepalive", std::nullopt},
        {"a name that trims to data", "\xC2\xA0" "data: x\nevent: e\n\n", SseFieldKind::data, u"data", std::nullopt},
        {"trimmed name before data", "\xC2\xA0" "data: x\ndata: y\n\n", SseFieldKind::data, u"data", QByteArrayView("y")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SseFrameParser parser;
        const SseRecordBatch records = parser.feed(c.stream);
        ASSERT_EQ(records.size(), 1);
        const SseRecord record = records.first();
        EXPECT_EQ(record.utf8View(c.kind), c.value);
        EXPECT_EQ(record.utf8View(QStringView(c.text)), c.value);
        EXPECT_EQ(record.utf8View(SseFieldKind::other), std::nullopt);
    }
}
