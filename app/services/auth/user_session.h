#pragma once

#include "common/wire_tree.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vexo {

// The signed-in user as the account service hands it out.
struct UserSession
{
    QString userId;
    int businessType = 1;
    int platformType = 5;
    QString userToken;
    std::optional<QString> userNickname;

    // An empty user id counts as no session.
    [[nodiscard]] bool isValid() const { return !userId.trimmed().isEmpty(); }
    // What the app calls the user: the trimmed nickname, else the product's fallback name (never the
    // raw user id).
    [[nodiscard]] QString displayName() const;

    // Keys in the order "userId", "businessType", "platformType", "userToken", "userNickname".
    [[nodiscard]] QString toJson() const;
    // The fields of toJson, in its order.
    [[nodiscard]] QList<QPair<QString, QJsonValue>> jsonFields() const;
    // None without a user id or a token; numbers count as their text.
    [[nodiscard]] static std::optional<UserSession> fromJson(const json::WireValue &json);
    // The trimmed text, or none when the value is none or empty.
    [[nodiscard]] static std::optional<QString> _optionalString(const json::WireValue &value);

    bool operator==(const UserSession &) const = default;
};

} // namespace vexo
