#pragma once

#include <QJsonObject>

namespace vexo {

class ProviderContainer;

// A subscription push: the fields it carries ("planCode", "status", "billingCycle",
// "expireTime", "pendingCount") patch the current status at once (the free default when none was
// loaded), then the status and usage are refreshed quietly.
void applySubscriptionPush(ProviderContainer &providers, const QJsonObject &params);
// A points push: its "balance" becomes the balance at once; without one the balance is refreshed.
void applyPointsPush(ProviderContainer &providers, const QJsonObject &params);

} // namespace vexo
