#pragma once

#include "platform/engine/standard_value.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vexo {

// Join parameters of an RTC channel.
struct DingRtcAuthInfoParams
{
    QString channelId;
    QString userId;
    QString appId;
    // Short-lived join token: on the channel and nowhere else (never logged).
    QString token;

    [[nodiscard]] engine::ValueMap toMap() const
    {
        return { { QStringLiteral("channelId"), channelId }, { QStringLiteral("userId"), userId },
            { QStringLiteral("appId"), appId }, { QStringLiteral("token"), token } };
    }
};

// Numbers sent for the members the app uses.
enum class DingRtcAudioProfile { highQuality = 1 };
enum class DingRtcAudioScenario { defaultMode = 0 };
enum class DingRtcAudioDenoiseMode { enhance = 2 };

// One observed audio buffer of the engine.
struct DingRtcObservedAudioFrame
{
    QByteArray data;
    qint64 numOfSamples = 0;
    qint64 bytesPerSample = 0;
    qint64 numOfChannels = 0;
    qint64 samplesPerSec = 0;

    // None unless "data" holds bytes.
    [[nodiscard]] static std::optional<DingRtcObservedAudioFrame> tryParse(const engine::ValueMap &event);
};

// The engine events the app listens to; each member may be empty.
struct DingRtcEngineCallbacks
{
    std::function<void(qint64 result, const QString &channel, const QString &userId, qint64 elapsed)> onJoinChannelResult;
    std::function<void(qint64 error, const QString &message)> onOccurError;
    std::function<void()> onConnectionLost;

    [[nodiscard]] bool any() const { return onJoinChannelResult || onOccurError || onConnectionLost; }
};

} // namespace vexo
