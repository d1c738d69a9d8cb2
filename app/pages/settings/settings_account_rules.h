#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vexo {

class S;

// The message of the cancel-subscription dialog for the payment channel of a still-active
// subscription (trimmed, upper-cased); an unknown channel or none reads as Alipay.
[[nodiscard]] QString cancelSubscriptionBeforeDeleteMessage(const S &s, const std::optional<QString> &channel);

// The confirmation the server takes for a deletion, by the interface locale ("zh_HK", "en-US", ...)
// and the phrase the user typed.
[[nodiscard]] QString resolveDeleteAccountApiConfirmation(const QString &localeName, const QString &typedPhrase);

// Whether a deletion answer says the account is gone: only the explicit "SUCCESS" status does. A
// status that is missing, "FAILED" or anything else (still processing) is not a deletion the user
// can be told about.
[[nodiscard]] bool isAccountDeletionDone(const std::optional<QJsonObject> &answer);

// The trimmed e-mail when there is one, else the trimmed mobile number; empty when both are.
[[nodiscard]] QString currentAccountName(const QString &email, const QString &mobile);

} // namespace vexo
