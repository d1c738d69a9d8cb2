/*
 * Turns inbound meeting frames into typed events, and builds outbound request frames and the
 * connection URL. Decoding parses the text into a tree, picks the event name and data object, and
 * hands the data to the matching record's fromJson, which pulls its fields through one
 * MeetingWsFieldReader. The reader latches the first type error, so a record must make all its
 * reads before finish decides between the record and the error. Error events take a separate,
 * non-failing path. The parsed tree has to outlive those reads, because values are views into it.
 */
#include "services/meeting/meeting_ws_protocol.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include "utils/display_format.h"

#include <QJsonDocument>

#include <cmath>

namespace vexo {

namespace {

// Sorts a JSON null with a missing key, so both let a reader fall back to its default or to a
// second key.
bool present(const json::WireValue &v)
{
    return !json::isAbsent(v);
}

// None means there was no usable number, which callers can tell apart from a real 0. Booleans,
// objects and arrays end up here as none, as does a missing key.
std::optional<qint64> lenientValue(const json::WireValue &v)
{
    // Integers exactly (ids past 2^53 included), reals truncated toward zero, 0 past the 64-bit range.
    if (json::isNumber(v))
        return json::truncatedNumber(v).value_or(0);
    if (v.isString()) {
        bool ok = false;
        // Text must be a whole decimal integer once trimmed: " 42 " gives 42, while "12.5", "abc"
        // and digits beyond 64 bits give none. An out-of-range JSON number, by contrast, gives 0.
        const qint64 parsed = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// Closes every strict fromJson. A field of the wrong type has already been replaced by none or a
// fallback in the record, so the record is discarded whole here rather than passed on looking
// complete. The error pointer may be null, and is written only on failure.
template <typename T>
std::optional<T> finish(const MeetingWsFieldReader &reader, T record, QString *error)
{
    if (reader.failed()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return record;
}

// Encodes values but not keys, so keys must be plain ASCII names. Encoding keeps a title from
// breaking the query apart: "a&b c" becomes "a%26b%20c", and a literal plus sign becomes "%2B".
QString joinQuery(const QList<QPair<QString, QString>> &items)
{
    QString query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return query;
}

} // namespace

// Reading goes on after a type error, but the record is lost at finish. That is why the method is
// not const, unlike the lenient readers.
std::optional<QString> MeetingWsFieldReader::text(const char *key)
{
    const json::WireValue v = m_data.value(QLatin1StringView(key));
    if (!present(v))
        return std::nullopt;
    if (v.isString())
        return v.toString();
    // The first error wins: with {"status": 5, "message": []} read in that order, the report stays
    // "field status must be text".
    if (m_error.isEmpty())
        m_error = QStringLiteral("field %1 must be text").arg(QLatin1String(key));
    return std::nullopt;
}

// The fallback is also returned for a wrong type, so the return value alone doesn't show a
// failure; failed() does.
QString MeetingWsFieldReader::textOr(const char *key, const QString &fallback)
{
    return text(key).value_or(fallback);
}

// The choice depends on presence, not on type. If the first key holds a number, that is an error
// even when the second key holds good text; a null first key does move on to the second.
std::optional<QString> MeetingWsFieldReader::textEither(const char *first, const char *second)
{
    if (present(m_data.value(QLatin1StringView(first))))
        return text(first);
    return text(second);
}

// Comparing as a double lets 1 and 1.0 both count as true. The text "true" or "1", and the number
// 2, read as false without marking the frame unreadable.
bool MeetingWsFieldReader::flag(const char *key) const
{
    const json::WireValue v = m_data.value(QLatin1StringView(key));
    if (v.isBool())
        return v.isTrue();
    return json::isNumber(v) && v.toDouble() == 1.0;
}

qint64 MeetingWsFieldReader::lenientInt(const char *key) const
{
    return lenientIntOrNone(key).value_or(0);
}

std::optional<qint64> MeetingWsFieldReader::lenientIntOrNone(const char *key) const
{
    return lenientValue(m_data.value(QLatin1StringView(key)));
}

// Never records an error, which suits error events: a numeric code still comes through as text. An
// empty string under the first key counts as present, so the second key isn't consulted.
QString MeetingWsFieldReader::looseText(const char *first, const char *second) const
{
    json::WireValue v = m_data.value(QLatin1StringView(first));
    if (!present(v))
        v = m_data.value(QLatin1StringView(second));
    return json::textOrEmpty(v);
}

std::optional<BackMeetingIdData> BackMeetingIdData::fromJson(const json::WireValue &data, QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingIdData d;
    d.meetingId = r.textOr("meetingId");
    return finish(r, d, error);
}

std::optional<BackMeetingAsrTextData> BackMeetingAsrTextData::fromJson(const json::WireValue &data, QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingAsrTextData d;
    d.segmentId = r.text("segmentId");
    d.isEnd = r.flag("isEnd");
    // The default goes through the same formatter as a received time, so both reach the caller in
    // one form.
    d.segmentStartTime = formatSegmentStartTime(r.textOr("segmentStartTime", QStringLiteral("00:00")));
    d.isMark = r.flag("isMark");
    d.fixedText = r.textOr("fixedText");
    d.tmpText = r.textOr("tmpText");
    d.speakerId = r.text("speakerId");
    d.speakerName = r.text("speakerName");
    return finish(r, d, error);
}

std::optional<BackMeetingSegmentCompleteData> BackMeetingSegmentCompleteData::fromJson(const json::WireValue &data,
                                                                                       QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingSegmentCompleteData d;
    d.segmentId = r.text("segmentId");
    d.text = r.textOr("text");
    d.speakerId = r.text("speakerId");
    d.speakerName = r.text("speakerName");
    d.speakerAvatar = r.text("speakerAvatar");
    d.speakerAvatarInitial = r.text("speakerAvatarInitial");
    d.segmentStartTime = formatSegmentStartTime(r.textOr("segmentStartTime", QStringLiteral("00:00")));
    d.isMark = r.flag("isMark");
    return finish(r, d, error);
}

std::optional<BackMeetingStopAckData> BackMeetingStopAckData::fromJson(const json::WireValue &data, QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingStopAckData d;
    d.status = r.textOr("status");
    d.message = r.text("message");
    // The id isn't stored, yet a non-text value still rejects the frame. The check has to come
    // before finish to count.
    r.checkText("meetingId");
    // segmentCount is informational: a count sent as text or real must not make a good stop look failed.
    return finish(r, d, error);
}

std::optional<BackMeetingMarkAckData> BackMeetingMarkAckData::fromJson(const json::WireValue &data, QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingMarkAckData d;
    d.status = r.textOr("status");
    d.message = r.text("message");
    r.checkText("markId");
    r.checkText("code");
    return finish(r, d, error);
}

std::optional<BackMeetingRealtimeInterpretAckData>
BackMeetingRealtimeInterpretAckData::fromJson(const json::WireValue &data, QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingRealtimeInterpretAckData d;
    d.enabled = r.flag("enabled");
    // flag() gives false both for an explicit false and for a missing key, so presence is recorded
    // separately. A null "enabled" counts as not carried; {"enabled": false} counts as carried and
    // off.
    d.carriesEnabled = present(data.value(QLatin1StringView("enabled")));
    d.status = r.textOr("status");
    d.message = r.text("message");
    d.code = r.text("code");
    return finish(r, d, error);
}

std::optional<BackMeetingRealtimeInterpretData> BackMeetingRealtimeInterpretData::fromJson(const json::WireValue &data,
                                                                                           QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingRealtimeInterpretData d;
    d.blockId = r.text("blockId");
    d.offsetMs = r.lenientInt("offsetMs");
    // A missing or blank time stays none here, instead of becoming "00:00" as in the transcript
    // records, so a caller can tell that no start time was given.
    if (const auto start = r.text("segmentStartTime"); start && !start->trimmed().isEmpty())
        d.segmentStartTime = formatSegmentStartTime(*start);
    d.content = r.text("content");
    d.streaming = r.flag("streaming");
    d.isEnd = r.flag("isEnd");
    // Ids are taken in their text form whatever their JSON type, so a numeric id doesn't fail the
    // frame as a strict text field would.
    for (const json::WireValue id : data.value(QLatin1StringView("segmentIds")).elements())
        d.segmentIds.append(json::textForm(id));
    return finish(r, d, error);
}

std::optional<BackMeetingTranslateAckData> BackMeetingTranslateAckData::fromJson(const json::WireValue &data,
                                                                                 QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingTranslateAckData d;
    d.enabled = r.flag("enabled");
    d.targetLanguage = r.text("targetLanguage");
    d.status = r.textOr("status");
    d.message = r.text("message");
    // The error code is accepted under either name, with "errorCode" taking priority when both are
    // present.
    d.errorCode = r.textEither("errorCode", "code");
    return finish(r, d, error);
}

std::optional<BackMeetingSegmentTranslateData> BackMeetingSegmentTranslateData::fromJson(const json::WireValue &data,
                                                                                         QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingSegmentTranslateData d;
    d.segmentId = r.text("segmentId");
    d.targetLanguage = r.text("targetLanguage");
    d.translatedText = r.text("translatedText");
    d.isEnd = r.flag("isEnd");
    d.errorCode = r.textEither("errorCode", "code");
    d.errorMessage = r.textEither("errorMessage", "message");
    return finish(r, d, error);
}

std::optional<BackMeetingSpeakerRenameAckData> BackMeetingSpeakerRenameAckData::fromJson(const json::WireValue &data,
                                                                                         QString *error)
{
    MeetingWsFieldReader r(data);
    BackMeetingSpeakerRenameAckData d;
    d.status = r.textOr("status");
    d.code = r.text("code");
    d.message = r.text("message");
    d.speakerId = r.text("speakerId");
    d.speakerName = r.text("speakerName");
    r.checkText("meetingId");
    r.checkText("segmentId");
    return finish(r, d, error);
}

// Returns a plain record instead of an optional because it uses only readers that cannot fail. A
// server error therefore reaches the caller even when its fields have unexpected types.
// serverSavedAudioMs keeps none distinct from 0, so "not reported" isn't mistaken for "nothing
// saved".
BackMeetingErrorData BackMeetingErrorData::fromJson(const json::WireValue &data)
{
    MeetingWsFieldReader r(data);
    BackMeetingErrorData d;
    d.code = r.looseText("code", "errorCode");
    d.message = r.looseText("message", "errorMessage");
    d.serverSavedAudioMs = r.lenientIntOrNone("serverSavedAudioMs");
    return d;
}

namespace {

// Sets exactly one of event and error. The event name is put before the field error, giving for
// example "BACK_MEETING_ID: field meetingId must be text".
template <typename T>
MeetingWsDecodeResult readRecord(const QString &name, const json::WireValue &data)
{
    MeetingWsDecodeResult result;
    QString error;
    if (auto record = T::fromJson(data, &error))
        result.event = MeetingWsInboundEvent{name, std::move(*record)};
    else
        result.error = name + QStringLiteral(": ") + error;
    return result;
}

} // namespace

// Has three outcomes: an event, an error for an unreadable frame, or neither for a frame to
// ignore. Callers must check for an event even when unreadable() is false.
MeetingWsDecodeResult decodeMeetingWsFrame(const QString &text)
{
    MeetingWsDecodeResult result;
    QString parseError;
    // Must stay in scope until the record is built, since the envelope, payload and data values
    // below all view this tree.
    const std::optional<json::WireTree> tree = json::WireTree::parse(text.toUtf8(), &parseError);
    if (!tree) {
        result.error = QStringLiteral("invalid JSON: ") + parseError;
        return result;
    }
    const json::WireValue envelope = tree->root();
    // A bare JSON null is ignored, whereas another non-object root, such as an array, is reported
    // as an error.
    if (envelope.isNull())
        return result;
    if (!envelope.isMap()) {
        result.error = QStringLiteral("frame is not a JSON object");
        return result;
    }
    // "eventType" is tried only when "event" is missing or null. A non-text "event" is an error
    // and does not fall through to it.
    json::WireValue nameValue = envelope.value(QLatin1StringView("event"));
    if (!present(nameValue))
        nameValue = envelope.value(QLatin1StringView("eventType"));
    if (present(nameValue) && !nameValue.isString()) {
        result.error = QStringLiteral("event name must be text");
        return result;
    }
    const QString name = nameValue.toString();

    std::optional<json::WireValue> data;
    const json::WireValue payload = envelope.value(QLatin1StringView("payload"));
    if (payload.isMap()) {
        const json::WireValue pdata = payload.value(QLatin1StringView("pdata"));
        // Accepts both nestings: {"payload": {"pdata": {...}}} uses the inner object, and
        // {"payload": {"meetingId": "m1"}} uses the payload itself. With no payload object, data
        // stays none.
        data = pdata.isMap() ? pdata : payload;
    }

    using namespace meeting_ws;
    // Pause and resume acks are matched before the data check because they are meaningful without
    // a payload. Moving them below it would drop an ack that consists of a name alone.
    if (name == QLatin1String(backPauseAck)) {
        result.event = MeetingWsInboundEvent{name, MeetingWsPauseAck{}};
        return result;
    }
    if (name == QLatin1String(backResumeAck)) {
        result.event = MeetingWsInboundEvent{name, MeetingWsResumeAck{}};
        return result;
    }
    // From here on a frame without a payload object is ignored, not reported, even if its name is
    // known.
    if (!data)
        return result;
    if (name == QLatin1String(backMeetingId))
        return readRecord<BackMeetingIdData>(name, *data);
    if (name == QLatin1String(backAsrText))
        return readRecord<BackMeetingAsrTextData>(name, *data);
    if (name == QLatin1String(backSegmentComplete))
        return readRecord<BackMeetingSegmentCompleteData>(name, *data);
    if (name == QLatin1String(backStopAck))
        return readRecord<BackMeetingStopAckData>(name, *data);
    if (name == QLatin1String(backMarkAck))
        return readRecord<BackMeetingMarkAckData>(name, *data);
    if (name == QLatin1String(backInterpretAck))
        return readRecord<BackMeetingRealtimeInterpretAckData>(name, *data);
    if (name == QLatin1String(backInterpret))
        return readRecord<BackMeetingRealtimeInterpretData>(name, *data);
    if (name == QLatin1String(backTranslateAck))
        return readRecord<BackMeetingTranslateAckData>(name, *data);
    if (name == QLatin1String(backSegmentTranslate))
        return readRecord<BackMeetingSegmentTranslateData>(name, *data);
    if (name == QLatin1String(backSpeakerRenameAck))
        return readRecord<BackMeetingSpeakerRenameAckData>(name, *data);
    if (name == QLatin1String(backError)) {
        result.event = MeetingWsInboundEvent{name, BackMeetingErrorData::fromJson(*data)};
        return result;
    }
    // Cloud sync status and unknown names carry nothing for us.
    return result;
}

QString encodeMeetingWsRequest(const char *event, const QJsonObject &fields)
{
    const QJsonObject envelope{{QStringLiteral("event"), QLatin1String(event)},
                               {QStringLiteral("payload"), QJsonObject{{QStringLiteral("pdata"), fields}}}};
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

namespace meeting_ws_fields {

QJsonObject heartbeat(qint64 timestampMs)
{
    return {{QStringLiteral("timestamp"), timestampMs}};
}

QJsonObject audio(const QString &base64)
{
    return {{QStringLiteral("audioData"), base64}};
}

QJsonObject stop(int needSave)
{
    return {{QStringLiteral("needSave"), needSave}};
}

QJsonObject mark(qint64 offsetMs)
{
    return {{QStringLiteral("offsetMs"), offsetMs}};
}

// A blank speaker id is left out of the request rather than sent as empty text, and a kept one is
// sent trimmed. The segment id and name are sent as given.
QJsonObject speakerRename(const QString &segmentId, const std::optional<QString> &speakerId,
                          const QString &speakerName)
{
    QJsonObject fields{{QStringLiteral("segmentId"), segmentId}, {QStringLiteral("speakerName"), speakerName}};
    const QString id = speakerId.value_or(QString()).trimmed();
    if (!id.isEmpty())
        fields.insert(QStringLiteral("speakerId"), id);
    return fields;
}

// The language goes out only when switching on with a non-blank target; switching off sends
// {"enabled": false} alone, whatever language was passed.
QJsonObject translate(bool enabled, const std::optional<QString> &targetLanguage)
{
    QJsonObject fields{{QStringLiteral("enabled"), enabled}};
    const QString target = targetLanguage.value_or(QString()).trimmed();
    if (enabled && !target.isEmpty())
        fields.insert(QStringLiteral("targetLanguage"), target);
    return fields;
}

QJsonObject realtimeInterpret(bool enabled)
{
    return {{QStringLiteral("enabled"), enabled}};
}

} // namespace meeting_ws_fields

QString meetingWsDeviceHeader(const std::optional<QString> &userId)
{
    const QString id = userId.value_or(QString());
    return QLatin1String(kMeetingWsDevicePrefix) + QLatin1Char('-') + (id.isEmpty() ? QStringLiteral("unknown") : id);
}

// Takes only scheme, host and port from the base URL; its path and query are replaced. An https
// base on port 8443 gives wss on port 8443, and any scheme other than https gives ws.
QUrl buildMeetingWsUrl(const QUrl &baseUrl, const MeetingWsUrlParams &params)
{
    QUrl url;
    url.setScheme(baseUrl.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(baseUrl.host());
    // QUrl reports -1 when no port is written, and then the scheme's default applies.
    if (baseUrl.port() != -1)
        url.setPort(baseUrl.port());
    url.setPath(QLatin1String(kMeetingWsPath));

    // Without a session the user id is not used even if one is set: the device falls back to
    // "unknown" and userId is sent empty. Both items are always in the query, unlike the optional
    // ones below.
    const QString deviceUser = params.hasSession && params.userId ? *params.userId : QStringLiteral("unknown");
    QList<QPair<QString, QString>> items;
    items.append({QStringLiteral("deviceId"), QLatin1String(kMeetingWsDevicePrefix) + QLatin1Char('-') + deviceUser});
    items.append({QStringLiteral("userId"), params.hasSession ? params.userId.value_or(QString()) : QString()});
    if (params.meetingId && !params.meetingId->isEmpty())
        items.append({QStringLiteral("meetingId"), *params.meetingId});
    // Zero is a valid elapsed time and is sent; only none or a negative value is left out.
    if (params.clientRecordElapsedMs && *params.clientRecordElapsedMs >= 0)
        items.append({QStringLiteral("clientRecordElapsedMs"), QString::number(*params.clientRecordElapsedMs)});
    if (params.scheduleId && !params.scheduleId->isEmpty())
        items.append({QStringLiteral("scheduleId"), *params.scheduleId});
    if (params.scheduleTitle && !params.scheduleTitle->isEmpty())
        items.append({QStringLiteral("scheduleTitle"), *params.scheduleTitle});
    // joinQuery has already percent-encoded the values, so the query is set without tolerant
    // correction.
    url.setQuery(joinQuery(items), QUrl::StrictMode);
    return url;
}

} // namespace vexo
