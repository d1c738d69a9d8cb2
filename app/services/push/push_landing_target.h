#pragma once

#include "models/account_menu_key.h"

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
    std::optional<AccountMenuKey> menuKey; // Settings only

    // None (and a log line) for anything else.
    [[nodiscard]] static std::optional<PushLandingTarget> parse(const QString &landingPage);
};

} // namespace vexo
