/*
 * Checks how one frame of a chat stream, an event name and its data, becomes a ChatStreamEvent.
 * The first tests fix the reading for each event name, the failure kinds and the rules for single
 * keys. The differential tests then compare readings that have to agree: a short frame against the
 * same frame padded past the plain size limit, and one ChatStreamReader working through a stream
 * against parseChatStreamFrame called on each frame alone. For those, fieldsOf folds an event into
 * one line, and the text is compared separately.
 */
#include "models/chat_stream_event.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vexo;

TEST(ChatStreamFrame, EventNamesChooseTheReading)
{
    // A ping's data is not turned into an item, so the list stays empty although the data is "1".
    const ChatStreamEvent ping = parseChatStreamFrame(QStringLiteral("ping"), "1");
    EXPECT_TRUE(ping.isPing());
    EXPECT_TRUE(ping.items.isEmpty());

    // The data of a progress frame is plain text, not JSON. It is wrapped in a single item with
    // subType "progress", the same shape as the items of a content frame.
    const ChatStreamEvent progress = parseChatStreamFrame(QStringLiteral("progress"), "Searching");
    ASSERT_EQ(progress.items.size(), 1);
    EXPECT_EQ(progress.items[0].subType, "progress");
    EXPECT_EQ(progress.items[0].text, "Searching");

    const ChatStreamEvent loading = parseChatStreamFrame(QStringLiteral("loading"), "思考中");
    EXPECT_EQ(loading.loadingText(), "思考中");
}

TEST(ChatStreamFrame, ContentFramesCarryIdsItemsAndFinished)
{
    // The ids sit at the top level of the frame and the items in its data array. The timestamp is
    // kept as sent, with no change of unit.
    const ChatStreamEvent event = parseChatStreamFrame(
        QStringLiteral("message"),
        QByteArray(R"({"conversationId":"c","messageId":"m","userMessageId":"u","timestamp":5,"conversationMode":"deep",
                          "data":[{"subType":"body","text":"x"}]})"));
    EXPECT_FALSE(event.isError());
    EXPECT_EQ(event.conversationId, "c");
    EXPECT_EQ(event.userMessageId, "u");
    EXPECT_EQ(event.timestamp, 5);
    EXPECT_EQ(event.conversationMode, "deep");
    ASSERT_EQ(event.items.size(), 1);
    EXPECT_FALSE(event.finished);

    // A frame may carry the finished flag alone; a missing data array means no items and is not an
    // error.
    const ChatStreamEvent finished = parseChatStreamFrame(QStringLiteral("message"), R"({"finished":true})");
    EXPECT_TRUE(finished.finished);
    EXPECT_TRUE(finished.items.isEmpty());
}

TEST(ChatStreamFrame, FailuresAndTheirKinds)
{
    // textStart is a prefix, because the detail that follows "Parse error: " is not fixed by this
    // test.
    struct Case
    {
        const char *event;
        const char *data;
        ChatStreamFailureKind kind;
        const char *textStart;
    };
    // A content frame that cannot be read is a parse failure, while one that carries an error text
    // is a server failure even with valid ids beside it. An error event may hold plain text or
    // JSON. In JSON a present error key wins even when empty, so resMessage is read only when
    // error is absent. Both texts are trimmed.
    const Case cases[] = {
        {"message", R"({"timestamp":"123"})", ChatStreamFailureKind::parse, "Parse error: "},
        {"message", "{not json", ChatStreamFailureKind::parse, "Parse error: "},
        {"message", R"({"data":[1]})", ChatStreamFailureKind::parse, "Parse error: "},
        {"message", R"({"error":" busy ","messageId":"m"})", ChatStreamFailureKind::server, "busy"},
        {"error", "plain failure", ChatStreamFailureKind::server, "plain failure"},
        {"error", R"({"error":"","resMessage":"ignored"})", ChatStreamFailureKind::server, ""},
        {"error", R"({"resMessage":" r "})", ChatStreamFailureKind::server, "r"},
    };
    for (const Case &c : cases) {
        const ChatStreamEvent event = parseChatStreamFrame(QString::fromUtf8(c.event), c.data);
        EXPECT_TRUE(event.isError()) << c.data;
        EXPECT_EQ(event.failureKind, c.kind) << c.data;
        EXPECT_TRUE(event.text.toString().startsWith(QString::fromUtf8(c.textStart)))
            << event.text.toString().toStdString();
        // Each string starts with the empty string, so the prefix check above proves nothing for
        // this case and the text has to be compared whole.
        if (QByteArray(c.textStart).isEmpty()) {
            EXPECT_EQ(event.text.toString(), "") << c.data;
        }
    }
    // A parse failure ends with the data that caused it, after a fixed separator.
    const ChatStreamEvent bad = parseChatStreamFrame(QStringLiteral("message"), "{not json");
    EXPECT_TRUE(bad.text.toString().endsWith(QStringLiteral(" — data: {not json")));
}

// Every key a content frame may carry is read wherever it stands among the others; a repeated key
// gives its last value, and a key that only starts like a known one is no such key.
TEST(ChatStreamFrame, ContentFrameKeysReadInAnyOrderAndTheLastRepeatWins)
{
    // A nullptr in the id columns means that the event must have no value there, which is
    // different from an empty text.
    struct Case
    {
        const char *name;
        const char *data;
        const char *conversationId;
        const char *messageId;
        const char *projectId;
        qint64 timestamp;
        bool finished;
    };
    // The keys are matched whole and with case: "projectid" and "finished " with a trailing blank
    // are unknown and are skipped with their values. That is why the number 1 under the latter
    // does not fail the frame. A null counts as absent for texts, timestamp, data and error alike.
    const Case cases[] = {
        {"every key, unknown ones between",
         R"({"type":"chunk","projectId":"p","content":"x","avatarId":"a","researchConversationId":"r",)"
         R"("conversationMode":"deep","finished":true,"timestamp":9,"userMessageId":"u","messageId":"m","conversationId":"c"})",
         "c", "m", "p", 9, true},
        {"repeats give their last value",
         R"({"conversationId":"first","timestamp":1,"conversationId":"last","finished":false,"timestamp":2,"finished":true})",
         "last", nullptr, nullptr, 2, true},
        {"near names are not the keys",
         R"({"conversationIdX":"no","messageI":"no","projectid":"no","timestamps":"no","finished ":1})", nullptr,
         nullptr, nullptr, 0, false},
        {"null reads as absent", R"({"conversationId":null,"messageId":"m","timestamp":null})", nullptr, "m", nullptr,
         0, false},
        {"null items and error read as absent", R"({"data":null,"error":null,"messageId":"m","finished":false})",
         nullptr, "m", nullptr, 0, false},
        {"escapes and deep unknown keys", R"({"conversationId":"a\u00e9\"b","x":[[{"y":[1,2.5,"z"]}]],"timestamp":-3})",
         "a\u00e9\"b", nullptr, nullptr, -3, false},
    };
    // Compares an optional with a C string that may be null: a null wants no value at all, so an
    // id that is present but empty would not match it.
    const auto same = [](const std::optional<QString> &got, const char *want) {
        return want ? got == QString::fromUtf8(want) : !got.has_value();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatStreamEvent event = parseChatStreamFrame(QStringLiteral("message"), c.data);
        // The event's text is printed on failure because it holds the reason for the parse error.
        // The ASSERT ends the whole test, so later cases do not run.
        ASSERT_FALSE(event.isError()) << event.text.toString().toStdString();
        EXPECT_TRUE(same(event.conversationId, c.conversationId)) << event.conversationId.value_or("-").toStdString();
        EXPECT_TRUE(same(event.messageId, c.messageId));
        EXPECT_TRUE(same(event.projectId, c.projectId));
        // An absent timestamp is compared as 0, so a 0 in the table stands for "none" in this
        // test.
        EXPECT_EQ(event.timestamp.value_or(0), c.timestamp);
        EXPECT_EQ(event.finished, c.finished);
        // On success the text is the frame's data as received, with escapes left undecoded and
        // repeated keys still in it.
        EXPECT_EQ(event.text.toString(), QString::fromUtf8(c.data));
    }
    // The first frame also carries four keys for which the table has no column, so they are
    // checked here.
    const ChatStreamEvent every = parseChatStreamFrame(QStringLiteral("message"), cases[0].data);
    EXPECT_EQ(every.userMessageId, "u");
    EXPECT_EQ(every.avatarId, "a");
    EXPECT_EQ(every.researchConversationId, "r");
    EXPECT_EQ(every.conversationMode, "deep");

    // A later key of the wrong type still fails the frame, wherever it stands.
    const ChatStreamEvent wrong =
        parseChatStreamFrame(QStringLiteral("message"), R"({"avatarId":5,"conversationId":"c"})");
    EXPECT_TRUE(wrong.isError());
    EXPECT_EQ(wrong.failureKind, ChatStreamFailureKind::parse);
}

// A frame whose keys are read one by one and found wrong late reads as the failure alone (none of
// the ids before the wrong key), or, where the full reading accepts it, as that reading gives it.
TEST(ChatStreamFrame, AFrameFoundWrongPartwayKeepsNothingOfItsEarlierKeys)
{
    struct Case
    {
        const char *name;
        const char *data;
        bool isError;
    };
    // In the first three cases the valid ids come before the wrong value, so a reader that fills
    // the event as it goes has already stored them when it fails. A timestamp of 1.5 is no whole
    // number, and finished has to be a boolean. The last case is valid: it has ids first and a
    // data array after them.
    const Case cases[] = {
        {"a text key of the wrong type last",
         R"({"conversationId":"c","messageId":"m","projectId":"p","researchConversationId":7})", true},
        {"a fractional timestamp", R"({"conversationId":"c","messageId":"m","timestamp":1.5})", true},
        {"finished as text", R"({"conversationId":"c","timestamp":4,"finished":"yes"})", true},
        {"items after ids", R"({"conversationId":"c","messageId":"m","data":[{"subType":"body","text":"x"}]})",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatStreamEvent event = parseChatStreamFrame(QStringLiteral("message"), c.data);
        EXPECT_EQ(event.isError(), c.isError) << event.text.toString().toStdString();
        if (c.isError) {
            EXPECT_EQ(event.failureKind, ChatStreamFailureKind::parse);
            EXPECT_TRUE(event.text.toString().startsWith(QStringLiteral("Parse error: ")))
                << event.text.toString().toStdString();
            // The message quotes the whole frame, including the keys that were read before the
            // failure.
            EXPECT_TRUE(event.text.toString().endsWith(QStringLiteral(" — data: ") + QString::fromUtf8(c.data)))
                << event.text.toString().toStdString();
            // These have to be unset and not merely empty, so that a consumer cannot take an id
            // from a frame that failed.
            EXPECT_EQ(event.conversationId, std::nullopt);
            EXPECT_EQ(event.messageId, std::nullopt);
            EXPECT_EQ(event.projectId, std::nullopt);
            EXPECT_EQ(event.timestamp, std::nullopt);
            EXPECT_FALSE(event.finished);
            EXPECT_TRUE(event.items.isEmpty());
        } else {
            // The accepted frame keeps its ids and has exactly one item. A reader that began again
            // without clearing the first attempt could give that item twice.
            EXPECT_EQ(event.event, "message");
            EXPECT_EQ(event.conversationId, "c");
            EXPECT_EQ(event.messageId, "m");
            EXPECT_EQ(event.items.size(), 1);
            EXPECT_EQ(event.text.toString(), QString::fromUtf8(c.data));
        }
    }
}

namespace {

// The quotes keep a present text apart from an absent one: the text none is shown as "none" in
// quotes, a missing value without them, and an empty text as a pair of quotes.
QString shown(const std::optional<QString> &text)
{
    return text ? QStringLiteral("\"%1\"").arg(*text) : QStringLiteral("none");
}

// Everything a frame's event tells but its text, one line, so that two readings compare as one value.
std::string fieldsOf(const ChatStreamEvent &event)
{
    // An item's absent subType or text is written like an empty one, so this line does not tell
    // those two apart, unlike the ids below.
    QStringList items;
    for (const ChatContentItem &item : event.items)
        items.append(item.type + u'/' + item.subType.value_or(QString()) + u'/' + item.text.value_or(QString()));
    return QStringList{event.event,
                       event.timestamp ? QString::number(*event.timestamp) : QStringLiteral("none"),
                       event.finished ? QStringLiteral("finished") : QStringLiteral("open"),
                       shown(event.conversationId), shown(event.messageId), shown(event.userMessageId),
                       shown(event.projectId), shown(event.avatarId), shown(event.conversationMode),
                       shown(event.researchConversationId), items.join(u','),
                       event.failureKind ? logName(*event.failureKind) : QStringLiteral("no failure")}
        .join(QStringLiteral(" | "))
        .toStdString();
}

// The frames a content frame's two readings could tell apart: escapes, text beyond ASCII, nulls, keys of the
// wrong type, repeated keys, numbers past what a timestamp holds, and text that is no JSON object at all.
const char *const kAwkwardFrames[] = {
    R"({"type":"chunk","taskId":"sel-1","content":"会议纪要\n- 下一步","seq":7})",
    R"({"conversationId":"c\u00e9\"\\\/\b\f\n\r\t","messageId":"\ud83d\ude00 m"})",
    R"({"conversationId":"会话 😀","userMessageId":"ユーザー","projectId":"مشروع"})",
    R"({"messageId":"a\u0000b","avatarId":""})",
    R"({"conversation\u0049d":"escaped key","messageId":"m"})",
    R"({"conversationId":null,"messageId":null,"timestamp":null,"finished":null,"data":null,"error":null})",
    R"({"conversationId":"first","conversationId":"last","finished":true,"finished":false})",
    R"({"data":null,"data":[{"subType":"body","text":"x"}]})",
    R"({"data":[{"subType":"body","text":"x"}],"data":null,"messageId":"m"})",
    R"({"error":null,"error":" late failure "})",
    R"({"error":"","messageId":"m"})",
    R"({"timestamp":9223372036854775807})",
    R"({"timestamp":-9223372036854775808})",
    R"({"timestamp":9223372036854775808})",
    R"({"timestamp":18446744073709551616})",
    R"({"timestamp":1e3})",
    R"({"timestamp":1e400})",
    R"({"timestamp":-0})",
    R"({"timestamp":5.0})",
    R"({"timestamp":"5"})",
    R"({"finished":1})",
    R"({"finished":"true"})",
    R"({"messageId":5})",
    R"({"researchConversationId":["r"]})",
    R"({"conversationMode":{"deep":true}})",
    R"({"x":"\q","messageId":"m"})",
    R"({"x":"\ud800","messageId":"m"})",
    R"({"x":[1,[2,[3,{"y":null}]]],"seq":1})",
    R"({"messageId":"m"} trailing)",
    R"({"messageId":"m"}{"messageId":"n"})",
    R"({"messageId":"m",})",
    R"({"messageId" "m"})",
    R"({})",
    R"([{"messageId":"m"}])",
    R"("just text")",
    R"(12)",
    R"(null)",
    "{not json",
};

} // namespace

// A content frame the plain reading takes reads as the full reading, which alone takes frames past the
// plain size, reads the same frame: the same frame with blanks in front of it is past that size.
TEST(ChatStreamFrameDifferential, AContentFrameReadsAsTheFullReadingReadsIt)
{
    // One blank more than the limit puts even the shortest frame past it. JSON permits white space
    // before a value, so the padding changes the size of the frame and not its meaning.
    const QByteArray blanks(kChatPlainFrameLimit + 1, ' ');
    for (const char *frame : kAwkwardFrames) {
        SCOPED_TRACE(frame);
        const QByteArray data(frame);
        const ChatStreamEvent plain = parseChatStreamFrame(QStringLiteral("message"), data);
        const ChatStreamEvent full = parseChatStreamFrame(QStringLiteral("message"), blanks + data);
        // The text is left out of this comparison because the padded frame's text contains the
        // blanks and would differ each time.
        EXPECT_EQ(fieldsOf(plain), fieldsOf(full));
        // Parse failures are checked for their frame around the reason: the prefix in front and
        // the unpadded data at the end. Server failures have their fields compared above and enter
        // neither branch.
        if (plain.isError() && plain.failureKind == ChatStreamFailureKind::parse) {
            const QString text = plain.text.toString();
            EXPECT_TRUE(text.startsWith(QStringLiteral("Parse error: "))) << text.toStdString();
            EXPECT_TRUE(text.endsWith(QStringLiteral(" — data: ") + QString::fromUtf8(data))) << text.toStdString();
        } else if (!plain.isError()) {
            // For a frame that was read, the text must be the data itself. The padded reading
            // keeps its blanks too, so nothing is trimmed from what is stored.
            EXPECT_EQ(plain.text.toString().toStdString(), data.toStdString());
            EXPECT_TRUE(full.text.toString() == QString::fromUtf8(blanks + data));
        }
    }
}

// A stream's frames read one after another, as the chat service reads them, give what each frame gives
// read alone, and an event kept past the next frames keeps its own text, whatever shorter or longer
// frames came after it.
TEST(ChatStreamFrameDifferential, AStreamReadInTurnGivesEachFramesEventAndKeptEventsKeepTheirText)
{
    // The data is a QByteArray and so owns its bytes, since some frames are put together at run
    // time and not taken from a literal.
    struct Frame
    {
        const char *event; // nullptr: the frame names none
        QByteArray data;
    };
    QList<Frame> frames;
    for (const char *frame : kAwkwardFrames)
        frames.append({nullptr, QByteArray(frame)});
    // Frames of other kinds between them, and longer and shorter content frames after one another.
    frames.insert(3, {"ping", "1"});
    // The insertions go in rising order, so a later one does not shift an earlier one: the frames
    // end at the very indexes given. Those at 3, 6, 9, 12, 15 and 18 are multiples of three and
    // are therefore among the events kept below.
    frames.insert(6, {"loading", "思考中"});
    frames.insert(9, {"progress", "Searching"});
    frames.insert(12, {" agentType ", "research"});
    frames.insert(15, {"error", R"({"error":" busy ","messageId":"m"})"});
    // More than 3000 bytes, followed directly by a frame of nine. If the reader reused storage
    // between frames, the short one would overwrite or cut the long one's kept text.
    frames.insert(18, {"message", QByteArray(R"({"type":"chunk","content":")") + QByteArray(3000, 'x') + R"("})"});
    frames.insert(19, {"message", R"({"seq":1})"});

    // This one reader takes the whole stream, while each call of parseChatStreamFrame starts
    // afresh. A difference between the two shows something carried over from an earlier frame.
    ChatStreamReader reader;
    QList<ChatStreamEvent> kept;
    QList<ChatStreamEvent> alone;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const Frame &frame = frames[i];
        SCOPED_TRACE(frame.data.left(80).toStdString());
        // No value means that the frame names no event, which the comparison treats as "message".
        const std::optional<QByteArrayView> name =
            frame.event ? std::optional<QByteArrayView>(QByteArrayView(frame.event)) : std::nullopt;
        // The name is trimmed here but handed to the reader as it came. The frame named "
        // agentType " with blanks around it thus checks that the reader trims names itself.
        const QString eventName = frame.event ? QString::fromUtf8(frame.event).trimmed() : QStringLiteral("message");
        const ChatStreamEvent inTurn = reader.read(name, frame.data);
        const ChatStreamEvent single = parseChatStreamFrame(eventName, frame.data);
        EXPECT_EQ(fieldsOf(inTurn), fieldsOf(single));
        EXPECT_EQ(inTurn.text.toString().toStdString(), single.text.toString().toStdString());
        // Every third event is kept, as a consumer that stores them does; the others go at once.
        if (i % 3 == 0) {
            kept.append(inTurn);
            alone.append(single);
        }
    }
    // Guards the indexing of alone in the loop below.
    ASSERT_EQ(kept.size(), alone.size());
    // The texts are read again after the last frame. Each pair was already compared when it was
    // made, so a difference that appears only here means that a kept event changed afterwards.
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].text.toString().toStdString(), alone[i].text.toString().toStdString()) << i;
}
