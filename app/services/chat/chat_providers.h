#pragma once

#include "providers/provider.h"
#include "services/chat/chat_messages_first_page.h"
#include "services/chat/chat_model_catalog_notifier.h"
#include "services/calendar/focus_card_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/conversation_service.h"
#include "services/chat/sidebar_conversations_first_page.h"

#include <memory>

namespace vexo {

class AppContext;
class ProviderContainer;

// The window's conversation calls on its HTTP client and signed-in session; the sidebar and the
// chat page share it. Containers without a context need an override.
extern const Provider<ConversationService> conversationServiceProvider;
// The window's per-conversation first pages, cached per user; rebuilt for every user.
extern const Provider<ChatMessagesFirstPages> chatMessagesFirstPagesProvider;

// The sidebar's first page of conversations, cached per user; rebuilt for every user.
extern const Provider<SidebarConversationsFirstPageNotifier> sidebarConversationsFirstPageProvider;

// The chat models on offer, from the window's model settings; rebuilt for every user.
extern const Provider<ChatModelCatalogNotifier> chatModelCatalogProvider;

// A chat page's own ChatService on the window's HTTP client, session, location and time zone,
// its streams guarded by the gateway probe.
[[nodiscard]] std::unique_ptr<ChatService> createWindowChatService(AppContext &context, ProviderContainer &providers,
                                                                   QObject *parent = nullptr);
// A chat page's schedule-card confirmations on the window's HTTP client and session.
[[nodiscard]] std::unique_ptr<FocusCardService> createWindowFocusCardService(AppContext &context,
                                                                             ProviderContainer &providers);

} // namespace vexo
