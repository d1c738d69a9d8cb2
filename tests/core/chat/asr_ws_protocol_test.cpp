/*
 * Checks the JSON messages exchanged with a speech recognition WebSocket, along with its address
 * and device header. Incoming text goes through decodeAsrFrame(), which gives either a frame, held
 * as a variant with one type per kind of event, or no frame and an error text. Outgoing frames are
 * compared as whole strings.
 */
#include "services/chat/asr_ws_protocol.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The argument is pasted in as raw JSON, without quotes, so a case can give a field any type it
// likes.
QString resultFrame(const QString &pdata)
{
    return QStringLiteral("{\"event\":\"RESP_ASR_RESULT\",\"payload\":{\"pdata\":%1}}").arg(pdata);
}

TEST(AsrWsProtocol, ResultEndFlagAndTextFields)
{
    // A text field of the wrong type makes the whole frame unreadable, even beside a good one, as
    // with "custom":7 next to "text":"a". isEnd is more lenient: true and 1 count as the end,
    // while 0 and the string "true" count as not ended.
    const struct
    {
        const char *pdata;
        bool readable;
        bool isEnd;
        const char *text;
    } cases[] = {
        {R"({"text":"你好","isEnd":true})", true, true, "你好"},
        {R"({"text":"a","isEnd":1})", true, true, "a"},
        {R"({"text":"a","isEnd":"true"})", true, false, "a"},
        {R"({"text":"a","isEnd":0})", true, false, "a"},
        {R"({"text":null,"fixedText":null})", true, false, ""},
        {R"({"text":"a","custom":"x"})", true, false, "a"},
        {R"({"text":"a","custom":7})", false, false, ""},
        {R"({"text":5})", false, false, ""},
    };
    for (const auto &c : cases) {
        const AsrDecodeResult decoded = decodeAsrFrame(resultFrame(QString::fromUtf8(c.pdata)));
        // Must be an ASSERT, since a readable case goes on to dereference the frame.
        ASSERT_EQ(decoded.frame.has_value(), c.readable) << c.pdata;
        if (!c.readable) {
            EXPECT_FALSE(decoded.error.isEmpty()) << c.pdata;
            continue;
        }
        const auto *result = std::get_if<AsrResultFrame>(&*decoded.frame);
        // Checks two things before they are used: that the variant holds a result, and that the
        // result carries data.
        ASSERT_TRUE(result && result->data) << c.pdata;
        EXPECT_EQ(result->data->isEnd, c.isEnd) << c.pdata;
        EXPECT_EQ(result->data->text, QString::fromUtf8(c.text)) << c.pdata;
    }
}

TEST(AsrWsProtocol, EnvelopeShapes)
{
    // A JSON null is a valid, empty frame, unlike the inputs below, which give no frame at all.
    EXPECT_TRUE(std::holds_alternative<AsrEmptyFrame>(*decodeAsrFrame(QStringLiteral("null")).frame));
    for (const char *bad : {"[1]", "{\"event\":3}", "{\"event\":\"RESP_ASR_RESULT\",\"payload\":[]}",
                            "{\"event\":\"RESP_ASR_RESULT\",\"payload\":{\"pdata\":\"x\"}}", "{not json"})
        EXPECT_FALSE(decodeAsrFrame(QString::fromUtf8(bad)).frame) << bad;

    const auto ack = decodeAsrFrame(QStringLiteral(R"({"event":"BACK_ASR_CONFIG_ACK","payload":{"pdata":{"status":"success","message":"ok"}}})"));
    ASSERT_TRUE(std::get<AsrConfigAckFrame>(*ack.frame).data);
    EXPECT_TRUE(std::get<AsrConfigAckFrame>(*ack.frame).data->isSuccess());
    // An acknowledgement without a payload still decodes, but its data is empty and has to be
    // tested before isSuccess() is called.
    const auto bareAck = decodeAsrFrame(QStringLiteral(R"({"event":"BACK_ASR_CONFIG_ACK"})"));
    EXPECT_FALSE(std::get<AsrConfigAckFrame>(*bareAck.frame).data);

    // errorMessage wins over message, and a fixed text stands in when both are missing.
    const struct
    {
        const char *pdata;
        const char *message;
    } errors[] = {
        {R"({"errorMessage":"busy","message":"other"})", "busy"},
        {R"({"message":"other"})", "other"},
        {R"({})", "Unknown error"},
    };
    for (const auto &e : errors) {
        const auto decoded = decodeAsrFrame(
            QStringLiteral("{\"event\":\"BACK_ERROR\",\"payload\":{\"pdata\":%1}}").arg(QString::fromUtf8(e.pdata)));
        EXPECT_EQ(std::get<AsrErrorFrame>(*decoded.frame).message, QString::fromUtf8(e.message)) << e.pdata;
    }
    // An event with an unfamiliar name is not an error: it decodes to a frame that keeps the name.
    const auto unknown = decodeAsrFrame(QStringLiteral(R"({"event":"BACK_SOMETHING"})"));
    EXPECT_EQ(std::get<AsrUnknownFrame>(*unknown.frame).event, QStringLiteral("BACK_SOMETHING"));
}

TEST(AsrWsProtocol, EndpointAndDeviceHeader)
{
    // The base's own path "/api" is dropped and https becomes wss. In the next case http becomes
    // ws and the port is kept.
    EXPECT_EQ(buildAsrWsUrl(QUrl(QStringLiteral("https://gw.example.com/api"))).toString(),
              QStringLiteral("wss://gw.example.com/quarnasst-voice/asr/v1/overseas"));
    EXPECT_EQ(buildAsrWsUrl(QUrl(QStringLiteral("http://127.0.0.1:8123"))).toString(),
              QStringLiteral("ws://127.0.0.1:8123/quarnasst-voice/asr/v1/overseas"));
    EXPECT_EQ(asrDeviceHeader(QStringLiteral("u-1")), QStringLiteral("desktop-u-1"));
    // An empty id and a missing one give the same fallback.
    EXPECT_EQ(asrDeviceHeader(QString()), QStringLiteral("desktop-unknown"));
    EXPECT_EQ(asrDeviceHeader(std::nullopt), QStringLiteral("desktop-unknown"));
}

TEST(AsrWsProtocol, OutgoingFramesKeepTheirFieldOrder)
{
    EXPECT_EQ(asr_ws::audioFrame(QStringLiteral("AAAA"), false),
              QStringLiteral(R"({"event":"REQ_ASR_AUDIO_DATA","payload":{"pdata":{"audioData":"AAAA","isEnd":false}}})"));
    // The timestamp exceeds 32 bits and must be written with all its digits, not in exponent form.
    EXPECT_EQ(asr_ws::heartbeatFrame(1'765'000'000'123),
              QStringLiteral(R"({"event":"REQ_HEARTBEAT","payload":{"pdata":{"timestamp":1765000000123}}})"));
}

} // namespace
} // namespace vexo
