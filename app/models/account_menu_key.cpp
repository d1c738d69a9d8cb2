/*
 * Turns settings entries into names and back through one shared table, so that the two directions
 * cannot disagree.
 */
#include "models/account_menu_key.h"

#include <array>
#include <utility>

namespace vexo {

namespace {

// A new enum value needs a row here and a higher count. With fewer rows than the count, the rest
// would be zero-filled and pair accountSecurity with a null name.
constexpr std::array<std::pair<AccountMenuKey, const char *>, 13> kNames{{
    {AccountMenuKey::accountSecurity, "accountSecurity"},
    {AccountMenuKey::memory, "memory"},
    {AccountMenuKey::appearance, "appearance"},
    {AccountMenuKey::soundManagement, "soundManagement"},
    {AccountMenuKey::modelSettings, "modelSettings"},
    {AccountMenuKey::language, "language"},
    {AccountMenuKey::subscriptionUsage, "subscriptionUsage"},
    {AccountMenuKey::cloudStorage, "cloudStorage"},
    {AccountMenuKey::systemPermissions, "systemPermissions"},
    {AccountMenuKey::notifications, "notifications"},
    {AccountMenuKey::privacy, "privacy"},
    {AccountMenuKey::feedback, "feedback"},
    {AccountMenuKey::about, "about"},
}};

} // namespace

QString accountMenuKeyName(AccountMenuKey key)
{
    for (const auto &[value, name] : kNames) {
        if (value == key)
            return QString::fromLatin1(name);
    }
    // Reached only by a value without a row, such as a number cast to the enum.
    return {};
}

std::optional<AccountMenuKey> accountMenuKeyFromName(const QString &name)
{
    for (const auto &[value, text] : kNames) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

} // namespace vexo
