#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace vexo {

inline constexpr auto kAsrWsPath = "/quarnasst-voice/asr/v1/overseas";
inline constexpr auto kAsrWsLabel = "WS_ASR";

// One recognition result; `text` is the whole recognition so far.
struct AsrResultData
{
    QString fixedText;
    QString tmpText;
    QString text;
    bool isEnd = false;
};

struct AsrConfigAckData
{
    QString status;
    QString message;
    [[nodiscard]] bool isSuccess() const { return status == QLatin1String("success"); }
};

// What one incoming frame says. An acknowledgement without pdata has no data.
struct AsrConfigAckFrame
{
    std::optional<AsrConfigAckData> data;
};
struct AsrResultFrame
{
    std::optional<AsrResultData> data;
};
struct AsrVadTimeoutFrame
{
};
struct AsrHeartbeatFrame
{
};
struct AsrErrorFrame
{
    QString message;
};
struct AsrUnknownFrame
{
    QString event;
};
// A JSON null: nothing to do.
struct AsrEmptyFrame
{
};

using AsrInboundFrame = std::variant<AsrEmptyFrame, AsrConfigAckFrame, AsrResultFrame, AsrVadTimeoutFrame,
                                     AsrHeartbeatFrame, AsrErrorFrame, AsrUnknownFrame>;

struct AsrDecodeResult
{
    std::optional<AsrInboundFrame> frame;
    QString error; // set when the frame is unreadable
};

// Reads one text frame of the speech-recognition socket straight from its bytes.
[[nodiscard]] AsrDecodeResult decodeAsrFrame(const QString &text);

namespace asr_ws {
// Outgoing frames as they go on the wire.
[[nodiscard]] QString configFrame();
[[nodiscard]] QString audioFrame(const QString &base64Audio, bool isEnd);
[[nodiscard]] QString heartbeatFrame(qint64 timestampMs);
} // namespace asr_ws

// ws/wss on the gateway's host (and port, when it names one) with the recognition path.
[[nodiscard]] QUrl buildAsrWsUrl(const QUrl &gatewayBaseUrl);
// The client kind, a hyphen and the user id, or "unknown" without one.
[[nodiscard]] QString asrDeviceHeader(const std::optional<QString> &userId);

} // namespace vexo
