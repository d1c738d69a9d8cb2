/*
 * Translates between the recognition server's JSON frames and typed values, and builds the address
 * and device header for the connection. Outgoing frames share one envelope, with the event name
 * beside a payload that holds the data under "pdata". Decoding checks that structure from the
 * outside in, then picks the frame type by event name; it returns either a frame or an error text.
 * The functions keep no state, so the order of frames is up to the caller.
 */
#include "services/chat/asr_ws_protocol.h"

#include "common/json_read.h"
#include "common/json_wire.h"
#include "common/wire_tree.h"

#include <QCborMap>

namespace vexo {

namespace {

using json::WireValue;

constexpr auto kDevicePrefix = "desktop";

// A heartbeat at 1000 becomes {"event":"REQ_HEARTBEAT","payload":{"pdata":{"timestamp":1000}}}.
QString envelope(const char *event, QCborMap pdata)
{
    QCborMap frame;
    frame.insert(QLatin1String("event"), QLatin1String(event));
    QCborMap payload;
    payload.insert(QLatin1String("pdata"), pdata);
    frame.insert(QLatin1String("payload"), payload);
    return QString::fromUtf8(json::writeWire(frame));
}

// A text field of a result: text, absent or null; anything else fails the frame.
bool readText(const WireValue &pdata, const char *key, QString &out, QString &error)
{
    const WireValue v = pdata.value(QLatin1String(key));
    if (json::isAbsent(v)) {
        out.clear();
        return true;
    }
    if (!v.isString()) {
        error = QStringLiteral("field %1 is not text").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

// True for the boolean true and the number 1 only.
bool readIsEnd(const WireValue &v)
{
    // The number 1 counts whether it is stored as an integer or as 1.0. The text "true", the
    // number 2 and a missing field all mean not the end.
    if (v.isBool())
        return v.isTrue();
    if (v.isInteger())
        return v.toInteger() == 1;
    if (v.isDouble())
        return v.toDouble() == 1.0;
    return false;
}

QString textOrEmptyIfNotText(const WireValue &v)
{
    // The lenient counterpart of readText: a wrong type reads as empty and does not fail the
    // frame. It serves acknowledgements and errors, which should get through even when a field is
    // malformed.
    return v.isString() ? v.toString() : QString();
}

} // namespace

AsrDecodeResult decodeAsrFrame(const QString &text)
{
    QString parseError;
    const std::optional<json::WireTree> tree = json::WireTree::parse(text.toUtf8(), &parseError);
    if (!tree)
        return {std::nullopt, parseError.isEmpty() ? QStringLiteral("invalid JSON") : parseError};
    const WireValue root = tree->root();
    // A bare JSON null is a valid, empty frame and not an error.
    if (root.isNull())
        return {AsrEmptyFrame{}, {}};
    if (!root.isMap())
        return {std::nullopt, QStringLiteral("frame is not an object")};
    const WireValue eventValue = root.value(QLatin1String("event"));
    if (!eventValue.isString())
        return {std::nullopt, QStringLiteral("event is not text")};
    const WireValue payload = root.value(QLatin1String("payload"));
    // An absent or null payload is accepted, since some events carry no data; another type fails
    // the frame. The same holds for pdata below.
    if (!json::isAbsent(payload) && !payload.isMap())
        return {std::nullopt, QStringLiteral("payload is not an object")};
    const WireValue pdataValue = payload.value(QLatin1String("pdata"));
    if (!json::isAbsent(pdataValue) && !pdataValue.isMap())
        return {std::nullopt, QStringLiteral("pdata is not an object")};
    const std::optional<WireValue> pdata = pdataValue.isMap() ? std::optional(pdataValue) : std::nullopt;

    const QString event = eventValue.toString();
    if (event == QLatin1String("BACK_ASR_CONFIG_ACK")) {
        // An acknowledgement without data is still a frame; the client takes the missing data as a
        // refusal.
        if (!pdata)
            return {AsrConfigAckFrame{}, {}};
        return {AsrConfigAckFrame{AsrConfigAckData{textOrEmptyIfNotText(pdata->value(QLatin1String("status"))),
                                                   textOrEmptyIfNotText(pdata->value(QLatin1String("message")))}},
                {}};
    }
    if (event == QLatin1String("RESP_ASR_RESULT")) {
        if (!pdata)
            return {AsrResultFrame{}, {}};
        AsrResultData data;
        QString custom;
        QString error;
        // The chain stops at the first bad field, so the error names that one. The custom field is
        // read only for its type check: its text is discarded, but a number there fails the whole
        // result.
        if (!readText(*pdata, "fixedText", data.fixedText, error) || !readText(*pdata, "tmpText", data.tmpText, error)
            || !readText(*pdata, "text", data.text, error) || !readText(*pdata, "custom", custom, error))
            return {std::nullopt, error};
        data.isEnd = readIsEnd(pdata->value(QLatin1String("isEnd")));
        return {AsrResultFrame{data}, {}};
    }
    if (event == QLatin1String("RESP_VAD_TIMEOUT"))
        return {AsrVadTimeoutFrame{}, {}};
    if (event == QLatin1String("BACK_HEARTBEAT"))
        return {AsrHeartbeatFrame{}, {}};
    if (event == QLatin1String("BACK_ERROR")) {
        QString message;
        if (pdata) {
            message = textOrEmptyIfNotText(pdata->value(QLatin1String("errorMessage")));
            // The text comes from errorMessage, then from message, and at last from a fixed
            // phrase, so the listener does not get an empty error.
            if (message.isEmpty())
                message = textOrEmptyIfNotText(pdata->value(QLatin1String("message")));
        }
        return {AsrErrorFrame{message.isEmpty() ? QStringLiteral("Unknown error") : message}, {}};
    }
    // An unfamiliar event is not a failure: its name is passed on so that the client can log it
    // and carry on.
    return {AsrUnknownFrame{event}, {}};
}

namespace asr_ws {

// Takes no parameters, so each connection asks for the same language and audio format. The "pcm"
// here has to match what is later sent as audio.
QString configFrame()
{
    QCborMap pdata;
    pdata.insert(QLatin1String("platform"), 0);
    pdata.insert(QLatin1String("language"), QLatin1String("chinese"));
    pdata.insert(QLatin1String("type"), QLatin1String("pcm"));
    pdata.insert(QLatin1String("vadTimeoutEnabled"), true);
    return envelope("REQ_ASR_CONFIG", pdata);
}

// Empty audio with isEnd true is the end marker the client sends when it starts waiting for the
// final text.
QString audioFrame(const QString &base64Audio, bool isEnd)
{
    QCborMap pdata;
    pdata.insert(QLatin1String("audioData"), base64Audio);
    pdata.insert(QLatin1String("isEnd"), isEnd);
    return envelope("REQ_ASR_AUDIO_DATA", pdata);
}

QString heartbeatFrame(qint64 timestampMs)
{
    QCborMap pdata;
    pdata.insert(QLatin1String("timestamp"), timestampMs);
    return envelope("REQ_HEARTBEAT", pdata);
}

} // namespace asr_ws

QUrl buildAsrWsUrl(const QUrl &gatewayBaseUrl)
{
    // Only scheme, host and port come from the gateway; its path and query are dropped in favour
    // of the fixed path. An https base on port 8443 gives wss on 8443, and other schemes give ws.
    QUrl url;
    url.setScheme(gatewayBaseUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(gatewayBaseUrl.host());
    // QUrl reports -1 when no port is given, and leaving it unset keeps the scheme's default.
    if (gatewayBaseUrl.port() != -1)
        url.setPort(gatewayBaseUrl.port());
    url.setPath(QLatin1String(kAsrWsPath));
    return url;
}

QString asrDeviceHeader(const std::optional<QString> &userId)
{
    // A missing id and an empty one are treated alike: both give "desktop-unknown", while "42"
    // gives "desktop-42".
    const QString id = userId.value_or(QString());
    return QLatin1String(kDevicePrefix) + QLatin1Char('-') + (id.isEmpty() ? QStringLiteral("unknown") : id);
}

} // namespace vexo
