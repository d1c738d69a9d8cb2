/*
 * Empties the container's slots for list data, so that the next read of each builds a new value.
 * invalidate() does nothing for a slot that was never built or was filled with overrideWith, so no
 * exists checks are needed for those calls.
 */
#include "providers/list_data_invalidation.h"

#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "services/chat/chat_providers.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_list_first_page_notifier.h"
#include "services/message_center/message_center_first_page_notifier.h"
#include "services/settings/model_settings_notifier.h"

namespace vexo {

void invalidateListDataProviders(ProviderContainer &providers)
{
    providers.invalidate(meetingListFirstPageProvider);
    providers.invalidate(messageCenterFirstPageProvider);
    providers.invalidate(sidebarConversationsFirstPageProvider);
    providers.invalidate(modelSettingsProvider);
    providers.invalidate(chatModelCatalogProvider);
    providers.invalidate(chatMessagesFirstPagesProvider);
    providers.invalidate(meetingDetailProvider);
    providers.invalidate(connectorAppsProvider);
    providers.invalidate(calendarAgendaProvider);
    // read() would build a missing holder only to clear it; an existing one stays and loses just
    // its value.
    if (providers.exists(connectorFocusAppCodeProvider))
        providers.read(connectorFocusAppCodeProvider)->setState(std::nullopt);
}

} // namespace vexo
