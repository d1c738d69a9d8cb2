#pragma once

#include "common/wire_tree.h"

#include "models/message_center_item.h"

#include <QCborMap>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vexo {

// One silent refresh delivered by the event stream (or, on Windows, by system push).
struct SilentPushEvent
{
    QString messageId; // empty when the sender gave none; such events are never de-duplicated
    QString kind;      // "meeting", "message", "conversation", "focus", "userConfigUpdate", "cloud", ...
    QString action;
    QJsonObject params;
    std::optional<QString> landingPage;
    std::optional<MessageCenterItem> item; // kind "message" only

    // None when the payload is not an object with a kind.
    [[nodiscard]] static std::optional<SilentPushEvent> fromJson(const QCborMap &json);
    [[nodiscard]] static std::optional<SilentPushEvent> fromJson(const json::WireValue &json);
    // The event's landing text, else its item's.
    [[nodiscard]] std::optional<QString> effectiveLandingPage() const;
};

// A meeting push, or a message about a meeting (item type or landing target).
[[nodiscard]] bool isMeetingRelatedSilentPush(const SilentPushEvent &event);
[[nodiscard]] bool isMeetingSilentPipelineCompleted(const QString &pipelineStatus, std::optional<int> summaryStatus);

} // namespace vexo
