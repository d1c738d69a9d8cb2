#pragma once

namespace vexo {

class ProviderContainer;

// After a sign-in, a sign-out or an environment switch: drops the list state holders (each is
// built again on its next use), in the order the meeting list, message center, sidebar, model
// settings, chat model catalogue, chat first pages, meeting details and connector apps; then the
// connector page's focused app is forgotten.
void invalidateListDataProviders(ProviderContainer &providers);

} // namespace vexo
