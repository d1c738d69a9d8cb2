#pragma once

#include <QString>

#include <optional>

namespace vexo {

// The entries of the settings menu, in the order of its navigation list. Travels only inside the
// process (deep links into settings); never stored or sent.
enum class AccountMenuKey {
    accountSecurity,
    memory,
    appearance,
    soundManagement,
    modelSettings,
    language,
    subscriptionUsage,
    cloudStorage,
    systemPermissions,
    notifications,
    privacy,
    feedback,
    about,
};

// The value's own name ("cloudStorage").
[[nodiscard]] QString accountMenuKeyName(AccountMenuKey key);
// Exact names only; none for anything else.
[[nodiscard]] std::optional<AccountMenuKey> accountMenuKeyFromName(const QString &name);

} // namespace vexo
