#pragma once

#include "models/chat_model_catalog.h"
#include "models/chat_schedule_card.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

class S;

// The chat header's model label: the guest text without a paid plan, the prompt to choose without a
// selection, else the selected option's header label (the id itself when none offers it).
[[nodiscard]] QString resolveChatModelHeaderLabel(const QList<ChatModelOption> &options,
                                                  const std::optional<QString> &planCode, const QString &selectedModelId,
                                                  const S &texts);
// The badge of a locked model: Plus, Pro or Max; none for any other plan.
[[nodiscard]] std::optional<QString> chatModelPlanBadgeLabel(const S &texts, const QString &plan);
// The toast after a schedule card action failed, by the card's status.
[[nodiscard]] QString scheduleCardFailureMessage(const S &texts, ChatScheduleCardStatus status);
// Same instance, or the same default and options with the same JSON form.
[[nodiscard]] bool chatModelCatalogEquals(const std::optional<ChatModelCatalog> &first,
                                          const std::optional<ChatModelCatalog> &second);

} // namespace vexo
