/*
 * Turns settings menu keys into what the menu shows: a label in the current language and an icon
 * path. The two lookups are plain switches, itemOfS joins their results, and itemsOfS walks the
 * key range to build the whole list. Nothing is cached, so after a change of language the caller
 * has to ask again.
 */
#include "pages/settings/account_menu_config.h"

#include "generated/l10n.h"

namespace vexo {

QString AccountMenuConfig::labelOf(const S &s, AccountMenuKey key)
{
    // The switch has no default, so a compiler that checks enum switches can point out a newly
    // added key without a label.
    switch (key) {
    case AccountMenuKey::accountSecurity:
        return s.settingsMenuAccountSecurity();
    case AccountMenuKey::memory:
        return s.settingsMenuMemory();
    case AccountMenuKey::appearance:
        return s.settingsMenuAppearance();
    case AccountMenuKey::soundManagement:
        return s.settingsMenuSound();
    case AccountMenuKey::modelSettings:
        return s.settingsMenuModel();
    case AccountMenuKey::language:
        return s.settingsMenuLanguage();
    case AccountMenuKey::subscriptionUsage:
        return s.settingsMenuSubscription();
    case AccountMenuKey::cloudStorage:
        return s.settingsMenuCloud();
    case AccountMenuKey::systemPermissions:
        return s.settingsMenuPermissions();
    case AccountMenuKey::notifications:
        return s.settingsMenuNotifications();
    case AccountMenuKey::privacy:
        return s.settingsMenuPrivacy();
    case AccountMenuKey::feedback:
        return s.settingsMenuFeedback();
    case AccountMenuKey::about:
        return s.settingsMenuAbout();
    }
    // Reached only with a value that matches no case; the label is then empty.
    return {};
}

QString AccountMenuConfig::iconOf(AccountMenuKey key)
{
    switch (key) {
    case AccountMenuKey::accountSecurity:
    // Two entries share the lock icon, so an icon does not identify its key.
    case AccountMenuKey::privacy:
        return QStringLiteral("assets/icons/vexo/lock.svg");
    case AccountMenuKey::memory:
        return QStringLiteral("assets/icons/vexo/memory-clock.svg");
    case AccountMenuKey::appearance:
        return QStringLiteral("assets/icons/vexo/sun-brief.svg");
    case AccountMenuKey::soundManagement:
        return QStringLiteral("assets/icons/vexo/mic.svg");
    case AccountMenuKey::modelSettings:
        return QStringLiteral("assets/icons/vexo/model-grid.svg");
    case AccountMenuKey::language:
        return QStringLiteral("assets/icons/vexo/globe.svg");
    case AccountMenuKey::subscriptionUsage:
        return QStringLiteral("assets/icons/vexo/credit-card.svg");
    case AccountMenuKey::cloudStorage:
        return QStringLiteral("assets/icons/vexo/cloud.svg");
    case AccountMenuKey::systemPermissions:
        return QStringLiteral("assets/icons/vexo/shield.svg");
    case AccountMenuKey::notifications:
        return QStringLiteral("assets/icons/vexo/bell.svg");
    case AccountMenuKey::feedback:
        return QStringLiteral("assets/icons/vexo/chat-bubble.svg");
    case AccountMenuKey::about:
        return QStringLiteral("assets/icons/vexo/warning.svg");
    }
    return {};
}

AccountMenuItemInfo AccountMenuConfig::itemOfS(const S &s, AccountMenuKey key)
{
    return {key, labelOf(s, key), iconOf(key)};
}

QList<AccountMenuItemInfo> AccountMenuConfig::itemsOfS(const S &s)
{
    QList<AccountMenuItemInfo> items;
    // The loop counts through the enum's numeric values, so the declaration order is the menu
    // order. It relies on accountSecurity being the first key, about the last and the values
    // having no gaps: a key declared after about would be left out, and a gap would add an entry
    // with empty label and icon.
    for (int i = int(AccountMenuKey::accountSecurity); i <= int(AccountMenuKey::about); ++i)
        items << itemOfS(s, AccountMenuKey(i));
    return items;
}

} // namespace vexo
