#pragma once

#include <QString>

#include <optional>

namespace vexo {

// Where a push or a message asks the shell to go. Only these shapes are accepted:
// "meeting:<meetingId>", "settings:<menu key>" and "subscription:upgrade". Nothing from a push is
// ever opened as an address.
struct PushLandingTarget
{
    enum class Kind { Meeting, Settings, SubscriptionUpgrade };

    Kind kind = Kind::Meeting;
    QString navId;                    // the shell module to show
    std::optional<QString> meetingId; // Meeting only
    std::optional<QString> menuKey;   // Settings only

    // None (and a log line) for anything else.
    [[nodiscard]] static std::optional<PushLandingTarget> parse(const QString &landingPage);
    // The settings menu keys a landing may name.
    [[nodiscard]] static bool isKnownSettingsKey(const QString &key);
};

} // namespace vexo
