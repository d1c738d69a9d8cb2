#pragma once

#include "common/wire_tree.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

class QJsonValue;

namespace vexo {

// Wire format of the live meeting websocket: endpoint URL, request envelope, server events.
// Readers follow two rules: text fields are strict (a wrong JSON type makes the whole frame
// unreadable), numbers and flags are lenient.

inline constexpr auto kMeetingWsPath = "/quarnasst-meeting/meeting";
inline constexpr auto kMeetingWsDevicePrefix = "desktop";
inline constexpr auto kMeetingWsLabel = "WS_MEETING";

// One PCM frame: 10,240 bytes of PCM16 LE 16 kHz mono, 320 ms.
inline constexpr qint64 kMeetingFrameBytes = 10'240;
inline constexpr qint64 kMeetingFrameMs = 320;

namespace meeting_ws {
inline constexpr auto reqHeartbeat = "REQ_HEARTBEAT";
inline constexpr auto reqAudioData = "REQ_MEETING_AUDIO_DATA";
inline constexpr auto reqPause = "REQ_MEETING_PAUSE";
inline constexpr auto reqResume = "REQ_MEETING_RESUME";
inline constexpr auto reqStop = "REQ_MEETING_STOP";
inline constexpr auto reqMark = "REQ_MEETING_MARK";
inline constexpr auto reqSpeakerRename = "REQ_MEETING_SPEAKER_RENAME";
inline constexpr auto reqTranslate = "REQ_MEETING_TRANSLATE";
inline constexpr auto reqRealtimeInterpret = "REQ_MEETING_REALTIME_INTERPRET";

inline constexpr auto backMeetingId = "BACK_MEETING_ID";
inline constexpr auto backAsrText = "BACK_MEETING_ASR_TEXT";
inline constexpr auto backSegmentComplete = "BACK_MEETING_SEGMENT_COMPLETE";
inline constexpr auto backStopAck = "BACK_MEETING_STOP_ACK";
inline constexpr auto backPauseAck = "BACK_MEETING_PAUSE_ACK";
inline constexpr auto backResumeAck = "BACK_MEETING_RESUME_ACK";
inline constexpr auto backMarkAck = "BACK_MEETING_MARK_ACK";
inline constexpr auto backInterpretAck = "BACK_MEETING_REALTIME_INTERPRET_ACK";
inline constexpr auto backInterpret = "BACK_MEETING_REALTIME_INTERPRET";
inline constexpr auto backTranslateAck = "BACK_MEETING_TRANSLATE_ACK";
inline constexpr auto backSegmentTranslate = "BACK_MEETING_SEGMENT_TRANSLATE";
inline constexpr auto backSpeakerRenameAck = "BACK_MEETING_SPEAKER_RENAME_ACK";
inline constexpr auto backError = "BACK_ERROR";
inline constexpr auto backCloudSyncStatus = "BACK_MEETING_CLOUD_SYNC_STATUS";
inline constexpr auto backHeartbeat = "BACK_HEARTBEAT";

inline constexpr auto codeAsrError = "ASR_ERROR";
inline constexpr auto codeInterpretError = "INTERPRET_ERROR";
inline constexpr auto codePointsNotEnough = "POINTS_NOT_ENOUGH";
inline constexpr auto codeResumeBehind = "RESUME_CLIENT_BEHIND_SERVER";
inline constexpr auto codeInterpretQuota = "INTERPRETATIONS_TIMES_FINISH";
inline constexpr auto codeSegmentNotPersisted = "SEGMENT_NOT_PERSISTED";
} // namespace meeting_ws

// Reads one event's data object; the first type error stops the read and is kept.
class MeetingWsFieldReader
{
public:
    explicit MeetingWsFieldReader(const json::WireValue &data)
        : m_data(data)
    {
    }

    // Strict text: absent or null is none, a string its text, anything else an error.
    [[nodiscard]] std::optional<QString> text(const char *key);
    [[nodiscard]] QString textOr(const char *key, const QString &fallback = {});
    // Strict text of the first key that is present and not null.
    [[nodiscard]] std::optional<QString> textEither(const char *first, const char *second);
    // Type check of a field the client does not keep.
    void checkText(const char *key) { (void)text(key); }
    // true/false, or the integer 1 for true; anything else false.
    [[nodiscard]] bool flag(const char *key) const;
    // Integer as is, other number truncated, decimal text parsed, anything else 0.
    [[nodiscard]] qint64 lenientInt(const char *key) const;
    // Like lenientInt, but none when absent or unreadable.
    [[nodiscard]] std::optional<qint64> lenientIntOrNone(const char *key) const;
    // Text as is, any other JSON value as its JSON text form, absent or null as empty text.
    [[nodiscard]] QString looseText(const char *first, const char *second) const;

    [[nodiscard]] bool failed() const { return !m_error.isEmpty(); }
    [[nodiscard]] const QString &error() const { return m_error; }

private:
    // A view into the frame's tree, which outlives the reader.
    json::WireValue m_data;
    QString m_error;
};

struct BackMeetingIdData
{
    QString meetingId;
    static std::optional<BackMeetingIdData> fromJson(const json::WireValue &data, QString *error = nullptr);
};

struct BackMeetingAsrTextData
{
    std::optional<QString> segmentId;
    bool isEnd = false;
    QString segmentStartTime = QStringLiteral("00:00");
    bool isMark = false;
    QString fixedText;
    QString tmpText;
    std::optional<QString> speakerId;
    std::optional<QString> speakerName;
    static std::optional<BackMeetingAsrTextData> fromJson(const json::WireValue &data, QString *error = nullptr);
};

struct BackMeetingSegmentCompleteData
{
    std::optional<QString> segmentId;
    QString text;
    std::optional<QString> speakerId;
    std::optional<QString> speakerName;
    std::optional<QString> speakerAvatar;
    std::optional<QString> speakerAvatarInitial;
    QString segmentStartTime = QStringLiteral("00:00");
    bool isMark = false;
    static std::optional<BackMeetingSegmentCompleteData> fromJson(const json::WireValue &data, QString *error = nullptr);
};

struct BackMeetingStopAckData
{
    QString status;
    std::optional<QString> message;
    [[nodiscard]] bool isSuccess() const { return status == QLatin1String("success"); }
    static std::optional<BackMeetingStopAckData> fromJson(const json::WireValue &data, QString *error = nullptr);
};

struct BackMeetingMarkAckData
{
    QString status;
    std::optional<QString> message;
    [[nodiscard]] bool isSuccess() const { return status == QLatin1String("success"); }
    static std::optional<BackMeetingMarkAckData> fromJson(const json::WireValue &data, QString *error = nullptr);
};

struct BackMeetingRealtimeInterpretAckData
{
    bool enabled = false;
    bool carriesEnabled = false; // the answer named the state at all
    QString status;
    std::optional<QString> message;
    std::optional<QString> code;
    [[nodiscard]] bool isSuccess() const { return status == QLatin1String("success"); }
    [[nodiscard]] bool isQuotaExhausted() const { return code == QLatin1String(meeting_ws::codeInterpretQuota); }
    static std::optional<BackMeetingRealtimeInterpretAckData> fromJson(const json::WireValue &data,
                                                                       QString *error = nullptr);
};

struct BackMeetingRealtimeInterpretData
{
    std::optional<QString> blockId;
    qint64 offsetMs = 0;
    std::optional<QString> segmentStartTime;
    std::optional<QString> content;
    bool streaming = false;
    bool isEnd = false;
    QStringList segmentIds;
    static std::optional<BackMeetingRealtimeInterpretData> fromJson(const json::WireValue &data,
                                                                    QString *error = nullptr);
};

struct BackMeetingTranslateAckData
{
    bool enabled = false;
    std::optional<QString> targetLanguage;
    QString status;
    std::optional<QString> message;
    std::optional<QString> errorCode;
    [[nodiscard]] bool isSuccess() const { return status == QLatin1String("success"); }
    static std::optional<BackMeetingTranslateAckData> fromJson(const json::WireValue &data, QString *error = nullptr);
};

struct BackMeetingSegmentTranslateData
{
    std::optional<QString> segmentId;
    std::optional<QString> targetLanguage;
    std::optional<QString> translatedText;
    bool isEnd = false;
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
    [[nodiscard]] bool isError() const
    {
        return !errorCode.value_or(QString()).isEmpty() || !errorMessage.value_or(QString()).isEmpty();
    }
    static std::optional<BackMeetingSegmentTranslateData> fromJson(const json::WireValue &data,
                                                                   QString *error = nullptr);
};

struct BackMeetingSpeakerRenameAckData
{
    QString status;
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<QString> speakerId;
    std::optional<QString> speakerName;
    [[nodiscard]] bool isSuccess() const { return status == QLatin1String("success"); }
    [[nodiscard]] bool isSegmentNotPersisted() const { return code == QLatin1String(meeting_ws::codeSegmentNotPersisted); }
    static std::optional<BackMeetingSpeakerRenameAckData> fromJson(const json::WireValue &data,
                                                                   QString *error = nullptr);
};

struct BackMeetingErrorData
{
    QString code;
    QString message;
    std::optional<qint64> serverSavedAudioMs;
    [[nodiscard]] bool isAsrError() const { return code == QLatin1String(meeting_ws::codeAsrError); }
    [[nodiscard]] bool isInterpretError() const { return code == QLatin1String(meeting_ws::codeInterpretError); }
    [[nodiscard]] bool isPointsNotEnough() const { return code == QLatin1String(meeting_ws::codePointsNotEnough); }
    [[nodiscard]] bool isResumeClientBehindServer() const { return code == QLatin1String(meeting_ws::codeResumeBehind); }
    static BackMeetingErrorData fromJson(const json::WireValue &data);
};

struct MeetingWsPauseAck
{
};
struct MeetingWsResumeAck
{
};

using MeetingWsEventData =
    std::variant<BackMeetingIdData, BackMeetingAsrTextData, BackMeetingSegmentCompleteData, BackMeetingStopAckData,
                 MeetingWsPauseAck, MeetingWsResumeAck, BackMeetingMarkAckData, BackMeetingRealtimeInterpretAckData,
                 BackMeetingRealtimeInterpretData, BackMeetingTranslateAckData, BackMeetingSegmentTranslateData,
                 BackMeetingSpeakerRenameAckData, BackMeetingErrorData>;

struct MeetingWsInboundEvent
{
    QString name;
    MeetingWsEventData data;
};

struct MeetingWsDecodeResult
{
    // Set when the frame carried a known event with the data it needs.
    std::optional<MeetingWsInboundEvent> event;
    // Set when the frame was unreadable; an ignored frame has neither.
    QString error;
    [[nodiscard]] bool unreadable() const { return !error.isEmpty(); }
};

// Reads one inbound text frame.
[[nodiscard]] MeetingWsDecodeResult decodeMeetingWsFrame(const QString &text);

// The compact envelope {"event": name, "payload": {"pdata": fields}}.
[[nodiscard]] QString encodeMeetingWsRequest(const char *event, const QJsonObject &fields = {});

namespace meeting_ws_fields {
[[nodiscard]] QJsonObject heartbeat(qint64 timestampMs);
[[nodiscard]] QJsonObject audio(const QString &base64);
[[nodiscard]] QJsonObject stop(int needSave);
[[nodiscard]] QJsonObject mark(qint64 offsetMs);
[[nodiscard]] QJsonObject speakerRename(const QString &segmentId, const std::optional<QString> &speakerId,
                                        const QString &speakerName);
[[nodiscard]] QJsonObject translate(bool enabled, const std::optional<QString> &targetLanguage);
[[nodiscard]] QJsonObject realtimeInterpret(bool enabled);
} // namespace meeting_ws_fields

struct MeetingWsUrlParams
{
    bool hasSession = false;
    // The session's user id; none when the session has none.
    std::optional<QString> userId;
    std::optional<QString> meetingId;
    std::optional<qint64> clientRecordElapsedMs;
    std::optional<QString> scheduleId;
    std::optional<QString> scheduleTitle;
};

// The endpoint for one connection attempt, built from the gateway base URL.
[[nodiscard]] QUrl buildMeetingWsUrl(const QUrl &baseUrl, const MeetingWsUrlParams &params);
// Value of the X-Device-Id header: the prefix, a hyphen, the user id or "unknown".
[[nodiscard]] QString meetingWsDeviceHeader(const std::optional<QString> &userId);

} // namespace vexo
