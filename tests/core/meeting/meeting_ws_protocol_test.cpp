/*
 * Checks the meeting WebSocket protocol in both directions: decoding server frames into typed
 * events, and building request envelopes and the connection URL. A table first sorts frames into
 * event, ignored or unreadable, and later tests open the typed record through a shared helper and
 * check its fields. Decoding is strict about text fields in most events, but lenient about
 * numbers, flags and missing values. Payloads are spliced in as raw JSON so that a test controls
 * the exact kind of each value.
 */
#include "services/meeting/meeting_ws_protocol.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The payload is inserted unquoted, so it must already be JSON. Both placeholders are filled in
// one call, so a percent sign inside the payload is not expanded again. Both arguments are read as
// Latin-1, so non-ASCII text has to be written as JSON escapes.
QString frame(const char *event, const char *payloadJson)
{
    return QStringLiteral("{\"event\":\"%1\",\"payload\":%2}").arg(QLatin1String(event), QLatin1String(payloadJson));
}

// The two flags describe three outcomes: an event, an error, or neither. Neither means that the
// frame was understood but is of no interest, as with a heartbeat or an unknown event name.
struct DecodeCase
{
    const char *label;
    QString text;
    bool expectEvent;
    bool expectError;
};

class MeetingWsDecodeTable : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(MeetingWsDecodeTable, ReadsOrRejects)
{
    const DecodeCase &c = GetParam();
    const MeetingWsDecodeResult r = decodeMeetingWsFrame(c.text);
    EXPECT_EQ(r.event.has_value(), c.expectEvent) << c.label;
    EXPECT_EQ(r.unreadable(), c.expectError) << c.label << " " << r.error.toStdString();
}

// Every server event, with a good payload and a malformed one.
INSTANTIATE_TEST_SUITE_P(
    Events, MeetingWsDecodeTable,
    ::testing::Values(
        DecodeCase{"meeting id", frame("BACK_MEETING_ID", R"({"pdata":{"meetingId":"m1"}})"), true, false},
        DecodeCase{"meeting id bad", frame("BACK_MEETING_ID", R"({"pdata":{"meetingId":5}})"), false, true},
        DecodeCase{"asr", frame("BACK_MEETING_ASR_TEXT", R"({"pdata":{"segmentId":"s","fixedText":"a"}})"), true, false},
        DecodeCase{"asr bad", frame("BACK_MEETING_ASR_TEXT", R"({"pdata":{"fixedText":[1]}})"), false, true},
        DecodeCase{"segment", frame("BACK_MEETING_SEGMENT_COMPLETE", R"({"pdata":{"segmentId":"s","text":"t"}})"), true, false},
        DecodeCase{"segment bad", frame("BACK_MEETING_SEGMENT_COMPLETE", R"({"pdata":{"speakerAvatar":{}}})"), false, true},
        DecodeCase{"stop", frame("BACK_MEETING_STOP_ACK", R"({"pdata":{"status":"success","segmentCount":3}})"), true, false},
        DecodeCase{"stop count as text", frame("BACK_MEETING_STOP_ACK", R"({"pdata":{"status":"success","segmentCount":"3"}})"), true, false},
        DecodeCase{"stop bad", frame("BACK_MEETING_STOP_ACK", R"({"pdata":{"status":1}})"), false, true},
        DecodeCase{"pause no data", R"({"event":"BACK_MEETING_PAUSE_ACK"})", true, false},
        DecodeCase{"resume junk data", frame("BACK_MEETING_RESUME_ACK", "7"), true, false},
        DecodeCase{"mark", frame("BACK_MEETING_MARK_ACK", R"({"pdata":{"status":"success","markId":"k"}})"), true, false},
        DecodeCase{"mark bad", frame("BACK_MEETING_MARK_ACK", R"({"pdata":{"markId":9}})"), false, true},
        DecodeCase{"interpret ack", frame("BACK_MEETING_REALTIME_INTERPRET_ACK", R"({"pdata":{"enabled":true,"status":"success"}})"), true, false},
        DecodeCase{"interpret ack bad", frame("BACK_MEETING_REALTIME_INTERPRET_ACK", R"({"pdata":{"code":false}})"), false, true},
        DecodeCase{"interpret", frame("BACK_MEETING_REALTIME_INTERPRET", R"({"pdata":{"blockId":"b","offsetMs":"12"}})"), true, false},
        DecodeCase{"interpret bad", frame("BACK_MEETING_REALTIME_INTERPRET", R"({"pdata":{"content":3}})"), false, true},
        DecodeCase{"translate ack", frame("BACK_MEETING_TRANSLATE_ACK", R"({"pdata":{"enabled":1,"status":"success"}})"), true, false},
        DecodeCase{"translate ack bad", frame("BACK_MEETING_TRANSLATE_ACK", R"({"pdata":{"targetLanguage":1}})"), false, true},
        DecodeCase{"segment translate", frame("BACK_MEETING_SEGMENT_TRANSLATE", R"({"pdata":{"segmentId":"s","startTime":"x"}})"), true, false},
        DecodeCase{"segment translate bad", frame("BACK_MEETING_SEGMENT_TRANSLATE", R"({"pdata":{"errorMessage":2}})"), false, true},
        DecodeCase{"rename ack", frame("BACK_MEETING_SPEAKER_RENAME_ACK", R"({"pdata":{"status":"success","segmentId":"s"}})"), true, false},
        DecodeCase{"rename ack bad", frame("BACK_MEETING_SPEAKER_RENAME_ACK", R"({"pdata":{"segmentId":1}})"), false, true},
        DecodeCase{"error lenient", frame("BACK_ERROR", R"({"pdata":{"code":500,"message":{"a":1}}})"), true, false},
        DecodeCase{"known event without data", R"({"event":"BACK_MEETING_ID"})", false, false},
        DecodeCase{"cloud sync ignored", frame("BACK_MEETING_CLOUD_SYNC_STATUS", R"({"pdata":{"cloudSyncPaused":true}})"), false, false},
        DecodeCase{"heartbeat ignored", frame("BACK_HEARTBEAT", R"({"pdata":{}})"), false, false},
        DecodeCase{"heartbeat without payload ignored", R"({"event":"BACK_HEARTBEAT"})", false, false},
        DecodeCase{"unknown ignored", frame("BACK_SOMETHING", R"({"pdata":{}})"), false, false},
        DecodeCase{"null frame", "null", false, false},
        DecodeCase{"not json", "{oops", false, true},
        DecodeCase{"array frame", "[1,2]", false, true},
        DecodeCase{"event not text", R"({"event":5,"payload":{}})", false, true},
        DecodeCase{"case sensitive name", frame("back_meeting_id", R"({"meetingId":"m"})"), false, false}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, and they
        // must be unique, so two labels may not differ in punctuation alone. "meeting id" becomes
        // "meeting_id". The cast is needed because isalnum is undefined for negative char values.
        std::string name = info.param.label;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Decodes a frame and returns its record as T. A frame without an event is recorded as a failure
// and yields a default T, so the caller carries on with empty fields. T must match the event's
// name, since std::get throws when the variant holds another type.
template <typename T>
T eventData(const QString &text)
{
    const MeetingWsDecodeResult r = decodeMeetingWsFrame(text);
    EXPECT_TRUE(r.event.has_value()) << r.error.toStdString();
    if (!r.event)
        return T{};
    return std::get<T>(r.event->data);
}

TEST(MeetingWsProtocol, EventTypeAndBarePayloadReadLikeWrappedOnes)
{
    // The fields may sit under pdata or directly in the payload, and the name may come as event or
    // eventType. Both forms must give the same record.
    const auto wrapped = eventData<BackMeetingIdData>(frame("BACK_MEETING_ID", R"({"pdata":{"meetingId":"m9"}})"));
    const auto bare = eventData<BackMeetingIdData>(R"({"eventType":"BACK_MEETING_ID","payload":{"meetingId":"m9"}})");
    EXPECT_EQ(wrapped.meetingId, QStringLiteral("m9"));
    EXPECT_EQ(bare.meetingId, QStringLiteral("m9"));
    // pdata that is not an object falls back to the payload itself.
    EXPECT_EQ(eventData<BackMeetingIdData>(frame("BACK_MEETING_ID", R"({"pdata":"x"})")).meetingId, QString());
}

TEST(MeetingWsProtocol, FlagsAcceptTrueAndIntegerOneOnly)
{
    // The value is spliced in as JSON source, so true is a boolean while \"true\" is a string. The
    // temporary byte array lives until the whole return expression is done, which is long enough
    // for frame() to copy it.
    const auto read = [](const char *value) {
        return eventData<BackMeetingAsrTextData>(
                   frame("BACK_MEETING_ASR_TEXT", QStringLiteral(R"({"pdata":{"isEnd":%1}})").arg(QLatin1String(value)).toUtf8().constData()))
            .isEnd;
    };
    EXPECT_TRUE(read("true"));
    EXPECT_TRUE(read("1"));
    EXPECT_FALSE(read("\"true\""));
    // Being non-zero is not enough: 2 reads as false.
    EXPECT_FALSE(read("2"));
    EXPECT_FALSE(read("false"));
}

TEST(MeetingWsProtocol, StartTimesAreNormalised)
{
    const auto asr = [](const char *payload) {
        return eventData<BackMeetingAsrTextData>(frame("BACK_MEETING_ASR_TEXT", payload)).segmentStartTime;
    };
    // A plain number counts as seconds: 75 is one minute and 15 seconds, hence 01:15. Text with
    // colons keeps its parts and has each padded to two digits, and a missing time becomes 00:00.
    EXPECT_EQ(asr(R"({"pdata":{"segmentStartTime":"75"}})"), QStringLiteral("01:15"));
    EXPECT_EQ(asr(R"({"pdata":{"segmentStartTime":"1:02:03"}})"), QStringLiteral("01:02:03"));
    EXPECT_EQ(asr(R"({"pdata":{}})"), QStringLiteral("00:00"));
    EXPECT_EQ(eventData<BackMeetingSegmentCompleteData>(frame("BACK_MEETING_SEGMENT_COMPLETE", R"({"pdata":{}})")).segmentStartTime,
              QStringLiteral("00:00"));
    // For interpret packets a blank time stays absent instead of turning into 00:00, so callers
    // can tell that none was sent.
    EXPECT_FALSE(eventData<BackMeetingRealtimeInterpretData>(frame("BACK_MEETING_REALTIME_INTERPRET", R"({"pdata":{"segmentStartTime":" "}})"))
                     .segmentStartTime);
}

TEST(MeetingWsProtocol, AlternativeKeysFollowTheirOwnPrecedence)
{
    const auto err = eventData<BackMeetingErrorData>(frame("BACK_ERROR", R"({"pdata":{"code":4001,"errorCode":"ASR_ERROR","errorMessage":"m"}})"));
    // For errors code beats errorCode, and the number is turned into text. The predicate follows
    // the winning value, so ASR_ERROR in the losing key has no effect.
    EXPECT_EQ(err.code, QStringLiteral("4001"));
    EXPECT_FALSE(err.isAsrError());
    EXPECT_EQ(err.message, QStringLiteral("m"));
    const auto ack = eventData<BackMeetingTranslateAckData>(frame("BACK_MEETING_TRANSLATE_ACK", R"({"pdata":{"errorCode":"A","code":"B"}})"));
    // The translate ack has the opposite order: errorCode beats code.
    EXPECT_EQ(ack.errorCode, QStringLiteral("A"));
    const auto seg = eventData<BackMeetingSegmentTranslateData>(frame("BACK_MEETING_SEGMENT_TRANSLATE", R"({"pdata":{"code":"C","message":"M"}})"));
    // With errorCode and errorMessage absent, code and message fill in for them, and that alone
    // marks the segment as failed.
    EXPECT_EQ(seg.errorCode, QStringLiteral("C"));
    EXPECT_EQ(seg.errorMessage, QStringLiteral("M"));
    EXPECT_TRUE(seg.isError());
}

TEST(MeetingWsProtocol, InterpretPacketReadsLenientNumbersAndIdLists)
{
    const auto p = eventData<BackMeetingRealtimeInterpretData>(
        frame("BACK_MEETING_REALTIME_INTERPRET", R"({"pdata":{"offsetMs":12.9,"segmentIds":["a",2],"streaming":1}})"));
    // Fractions are cut off, and the number 2 in the id list becomes the text "2".
    EXPECT_EQ(p.offsetMs, 12);
    EXPECT_EQ(p.segmentIds, (QStringList{QStringLiteral("a"), QStringLiteral("2")}));
    EXPECT_TRUE(p.streaming);
    // A string where the id list belongs gives an empty list, and the event is still delivered.
    EXPECT_EQ(eventData<BackMeetingRealtimeInterpretData>(frame("BACK_MEETING_REALTIME_INTERPRET", R"({"pdata":{"offsetMs":"x","segmentIds":"a"}})"))
                  .segmentIds.size(),
              0);
}

// The frame's own number kinds reach the records: a real keeps its point in a text form, and an integer
// past 2^53 is read exactly.
TEST(MeetingWsProtocol, NumbersKeepTheirKindInTextFormsAndLenientIntegers)
{
    // The placeholder occurs twice and one arg call fills both, so the same literal is read once
    // as text and once as an integer.
    const auto err = [](const char *code) {
        return eventData<BackMeetingErrorData>(
                   frame("BACK_ERROR", QStringLiteral(R"({"pdata":{"code":%1,"serverSavedAudioMs":%1}})").arg(QLatin1String(code)).toUtf8().constData()));
    };
    EXPECT_EQ(err("500").code, QStringLiteral("500"));
    EXPECT_EQ(err("500.0").code, QStringLiteral("500.0"));
    EXPECT_EQ(err("500.0").serverSavedAudioMs, 500);
    // 2^53 is 9007199254740992. The next integer has no exact double and would round back to it,
    // so a path through double would fail here.
    EXPECT_EQ(err("9007199254740993").serverSavedAudioMs, 9007199254740993LL);
    EXPECT_EQ(err("9007199254740993").code, QStringLiteral("9007199254740993"));
    // A value beyond the 64-bit range reads as 0 rather than being clamped.
    EXPECT_EQ(err("1e30").serverSavedAudioMs, 0);

    const auto p = eventData<BackMeetingRealtimeInterpretData>(
        frame("BACK_MEETING_REALTIME_INTERPRET", R"({"pdata":{"offsetMs":-7.9,"segmentIds":[3,3.0,true,null]}})"));
    // Truncation goes toward zero; rounding down would give -8.
    EXPECT_EQ(p.offsetMs, -7);
    // Each element takes its JSON text form, so 3 and 3.0 stay distinct ids and even null becomes
    // a string.
    EXPECT_EQ(p.segmentIds, (QStringList{QStringLiteral("3"), QStringLiteral("3.0"), QStringLiteral("true"), QStringLiteral("null")}));
    EXPECT_TRUE(eventData<BackMeetingAsrTextData>(frame("BACK_MEETING_ASR_TEXT", R"({"pdata":{"isEnd":1.0}})")).isEnd);
}

TEST(MeetingWsProtocol, AbsentAndNullEnabledBothCarryNoState)
{
    const auto ack = [](const char *pdata) {
        return eventData<BackMeetingRealtimeInterpretAckData>(
            frame("BACK_MEETING_REALTIME_INTERPRET_ACK", QStringLiteral(R"({"pdata":%1})").arg(QLatin1String(pdata)).toUtf8().constData()));
    };
    // carriesEnabled separates an ack that says "off" from one that says nothing about the state,
    // so read it before relying on enabled.
    EXPECT_FALSE(ack(R"({"status":"success"})").carriesEnabled);
    EXPECT_FALSE(ack(R"({"enabled":null})").carriesEnabled);
    EXPECT_TRUE(ack(R"({"enabled":false})").carriesEnabled);
    EXPECT_FALSE(ack(R"({"enabled":false})").enabled);
    // A null text field is absent, not a type error.
    EXPECT_FALSE(ack(R"({"code":null})").code.has_value());
}

// Half an emoji (cut by the server's truncation) reads as U+FFFD; the event still arrives.
TEST(MeetingWsProtocol, ALoneSurrogateEscapeKeepsTheEvent)
{
    // tmpText opens with a low half on its own. speakerName holds a proper pair, which must join
    // into one character, so only unpaired halves are replaced.
    const auto asr = eventData<BackMeetingAsrTextData>(
        frame("BACK_MEETING_ASR_TEXT", R"({"pdata":{"segmentId":"s1","fixedText":"a\ud83d","tmpText":"\ude00x","speakerName":"\ud83d\ude00"}})"));
    EXPECT_EQ(asr.segmentId, QStringLiteral("s1"));
    EXPECT_EQ(asr.fixedText, QStringLiteral("a") + QChar(0xFFFD));
    EXPECT_EQ(asr.tmpText, QString(QChar(0xFFFD)) + QLatin1Char('x'));
    EXPECT_EQ(asr.speakerName, QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST(MeetingWsProtocol, ScalarFramesOtherThanNullAreUnreadable)
{
    // The last text is a good object followed by a stray x: trailing content spoils the entire
    // frame.
    for (const char *text : {"42", "\"BACK_MEETING_ID\"", "true", "{\"event\":\"BACK_MEETING_ID\"} x"})
        EXPECT_TRUE(decodeMeetingWsFrame(QString::fromLatin1(text)).unreadable()) << text;
    // A bare null is ignored rather than reported, also with whitespace around it.
    for (const char *text : {"null", " null\n"})
        EXPECT_FALSE(decodeMeetingWsFrame(QString::fromLatin1(text)).unreadable()) << text;
}

TEST(MeetingWsProtocol, PredicatesFollowCodesAndStatus)
{
    // The fractional segment count does not spoil the ack, and success depends on the status.
    EXPECT_TRUE(eventData<BackMeetingStopAckData>(frame("BACK_MEETING_STOP_ACK", R"({"pdata":{"status":"success","segmentCount":2.5}})")).isSuccess());
    EXPECT_TRUE(eventData<BackMeetingRealtimeInterpretAckData>(frame("BACK_MEETING_REALTIME_INTERPRET_ACK", R"({"pdata":{"code":"INTERPRETATIONS_TIMES_FINISH"}})"))
                    .isQuotaExhausted());
    // The code alone drives this predicate; no status is sent.
    EXPECT_TRUE(eventData<BackMeetingSpeakerRenameAckData>(frame("BACK_MEETING_SPEAKER_RENAME_ACK", R"({"pdata":{"code":"SEGMENT_NOT_PERSISTED"}})"))
                    .isSegmentNotPersisted());
    const auto behind = eventData<BackMeetingErrorData>(frame("BACK_ERROR", R"({"pdata":{"code":"RESUME_CLIENT_BEHIND_SERVER","serverSavedAudioMs":"9600"}})"));
    EXPECT_TRUE(behind.isResumeClientBehindServer());
    // The saved length arrives as text and is still read as a number.
    EXPECT_EQ(behind.serverSavedAudioMs, 9600);
}

TEST(MeetingWsProtocol, RequestsUseTheEnvelopeAndOptionalFields)
{
    // Requests use the nesting that decoding expects, payload then pdata. A request without fields
    // still carries an empty pdata object.
    const QJsonObject envelope = QJsonDocument::fromJson(encodeMeetingWsRequest(meeting_ws::reqPause).toUtf8()).object();
    EXPECT_EQ(envelope.value("event").toString(), QStringLiteral("REQ_MEETING_PAUSE"));
    EXPECT_TRUE(envelope.value("payload").toObject().value("pdata").toObject().isEmpty());
    // The target language is sent only when translation is being switched on, and is trimmed
    // first.
    EXPECT_FALSE(meeting_ws_fields::translate(false, QStringLiteral("en")).contains("targetLanguage"));
    EXPECT_EQ(meeting_ws_fields::translate(true, QStringLiteral(" en ")).value("targetLanguage").toString(), QStringLiteral("en"));
    // A blank speaker id is left out instead of being sent as an empty string.
    EXPECT_FALSE(meeting_ws_fields::speakerRename(QStringLiteral("s"), QStringLiteral("   "), QStringLiteral("A")).contains("speakerId"));
    EXPECT_EQ(meeting_ws_fields::stop(1).value("needSave").toInt(), 1);
}

TEST(MeetingWsProtocol, UrlKeepsHostAndPortButNotThePath)
{
    MeetingWsUrlParams params;
    params.hasSession = true;
    params.userId = QStringLiteral("u 1");
    params.meetingId = QStringLiteral("m1");
    params.clientRecordElapsedMs = 6400;
    params.scheduleTitle = QStringLiteral("Plan & review");
    // Only scheme, host and port matter in the base address: https turns into wss, 8443 is kept,
    // and /api/v1 is replaced by the meeting path.
    const QUrl url = buildMeetingWsUrl(QUrl(QStringLiteral("https://gw.example:8443/api/v1")), params);
    EXPECT_EQ(url.scheme(), QStringLiteral("wss"));
    EXPECT_EQ(url.host(), QStringLiteral("gw.example"));
    EXPECT_EQ(url.port(), 8443);
    EXPECT_EQ(url.path(), QStringLiteral("/quarnasst-meeting/meeting"));
    // The comparison is on the encoded text, so it fixes the parameter order as well. The title's
    // ampersand must appear as %26, or it would end the title and start another parameter.
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
              QStringLiteral("deviceId=desktop-u%201&userId=u%201&meetingId=m1&clientRecordElapsedMs=6400&scheduleTitle=Plan%20%26%20review"));

    // With default parameters the user id is still sent, empty, while meeting id, elapsed time and
    // title are left out. A port of -1 is QUrl's way of saying that none was given.
    const QUrl anonymous = buildMeetingWsUrl(QUrl(QStringLiteral("http://h")), MeetingWsUrlParams{});
    EXPECT_EQ(anonymous.scheme(), QStringLiteral("ws"));
    EXPECT_EQ(anonymous.port(), -1);
    EXPECT_EQ(anonymous.query(), QStringLiteral("deviceId=desktop-unknown&userId="));
    // An empty user id gives the header the same fallback that the query uses for deviceId.
    EXPECT_EQ(meetingWsDeviceHeader(QString()), QStringLiteral("desktop-unknown"));
}

} // namespace
} // namespace vexo
