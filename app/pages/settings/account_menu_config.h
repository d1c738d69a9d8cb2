#pragma once

#include "models/account_menu_key.h"

#include <QList>
#include <QString>

namespace vexo {

class S;

// One settings menu entry as drawn: its key, label in the window's language and icon.
struct AccountMenuItemInfo
{
    AccountMenuKey key;
    QString label;
    QString icon;
};

struct AccountMenuConfig
{
    [[nodiscard]] static QString labelOf(const S &s, AccountMenuKey key);
    [[nodiscard]] static QString iconOf(AccountMenuKey key);
    [[nodiscard]] static AccountMenuItemInfo itemOfS(const S &s, AccountMenuKey key);
    // The thirteen entries in the order of the navigation list.
    [[nodiscard]] static QList<AccountMenuItemInfo> itemsOfS(const S &s);
};

} // namespace vexo
