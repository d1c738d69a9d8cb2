/*
 * Chooses the texts for the chat header, plan badges and failed schedule actions, and compares
 * catalogues. The functions keep no state and take the translations from the caller.
 */
#include "services/chat/chat_model_texts.h"

#include "generated/l10n.h"

namespace vexo {

QString resolveChatModelHeaderLabel(const QList<ChatModelOption> &options, const std::optional<QString> &planCode,
                                    const QString &selectedModelId, const S &texts)
{
    // The plan is tested before the selection, so a plan of " free " gives the guest text even
    // when a model is selected.
    if (!planCode || planCode->trimmed().isEmpty() || planCode->trimmed().toUpper() == QLatin1String("FREE"))
        return texts.subscriptionGuestMode();
    if (selectedModelId.isEmpty())
        return texts.chatSelectModel();
    for (const ChatModelOption &option : options) {
        if (option.model == selectedModelId)
            return option.headerLabel();
    }
    // Reached when the selected model is not among the options, for example while the list is
    // empty.
    return selectedModelId;
}

std::optional<QString> chatModelPlanBadgeLabel(const S &texts, const QString &plan)
{
    // Trimmed and upper-cased, so " pro " matches PRO.
    const QString code = plan.trimmed().toUpper();
    if (code == QLatin1String("PLUS"))
        return texts.chatModelPlanPlus();
    if (code == QLatin1String("PRO"))
        return texts.chatModelPlanPro();
    if (code == QLatin1String("MAX"))
        return texts.chatModelPlanMax();
    return std::nullopt;
}

QString scheduleCardFailureMessage(const S &texts, ChatScheduleCardStatus status)
{
    switch (status) {
    case ChatScheduleCardStatus::pendingUpdate:
        return texts.chatScheduleModifyFailed();
    case ChatScheduleCardStatus::pendingDelete:
        return texts.chatScheduleDeleteFailed();
    // Each status other than the two pending ones above gets the create text.
    default:
        return texts.chatScheduleCreateFailed();
    }
}

bool chatModelCatalogEquals(const std::optional<ChatModelCatalog> &first, const std::optional<ChatModelCatalog> &second)
{
    // Two absent catalogues are equal; an absent one never equals a present one.
    if (!first)
        return !second;
    if (!second)
        return false;
    return first->toJson() == second->toJson();
}

} // namespace vexo
