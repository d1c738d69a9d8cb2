#pragma once

#include "models/chat_model_catalog.h"
#include "providers/cache/cached_async_notifier.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class ModelSettingsNotifier;

// The chat models on offer, built from the model settings' "chat" scenario; it has no endpoint of
// its own. A loader, when given, stands in for the settings. UI thread only.
class ChatModelCatalogNotifier : public CachedStateHolder
{
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<std::optional<ChatModelCatalog>>()>;

    // Follows every change of the settings' data.
    explicit ChatModelCatalogNotifier(std::shared_ptr<ModelSettingsNotifier> settings, Loader loader = {},
                                      QObject *parent = nullptr);

    [[nodiscard]] const AsyncState<ChatModelCatalog> &state() const { return m_state; }
    [[nodiscard]] std::optional<ChatModelCatalog> catalog() const { return m_state.value; }

    // The loader's catalogue ("model catalog unavailable" when it gives none), else the settings'
    // catalogue, waiting for the settings when they have none yet.
    QCoro::Task<> build();
    // Reloads without a loading state; failures keep what is shown.
    QCoro::Task<> refreshSilently();

private:
    void followSettings();
    void setState(AsyncState<ChatModelCatalog> state);

    std::shared_ptr<ModelSettingsNotifier> m_settings;
    Loader m_loader;
    AsyncState<ChatModelCatalog> m_state;
};

} // namespace vexo
