/*
 * Keeps the chat model catalogue in step with its source, which is either a loader or the model
 * settings. With a loader, build() and refreshSilently() await it and publish its result. Without
 * one, they drive the settings notifier, and followSettings() turns its state into a catalogue,
 * both on the change signal and at the end of a build.
 */
#include "services/chat/chat_model_catalog_notifier.h"

#include "services/chat/chat_model_texts.h"
#include "services/settings/model_settings_notifier.h"

#include <QPointer>
#include <QtDebug>

namespace vexo {

ChatModelCatalogNotifier::ChatModelCatalogNotifier(std::shared_ptr<ModelSettingsNotifier> settings, Loader loader,
                                                   QObject *parent)
    : CachedStateHolder(parent)
    , m_settings(std::move(settings))
    , m_loader(std::move(loader))
{
    // Not connected when a loader is given, so settings changes can't overwrite the loader's
    // catalogue. The null check also matters to followSettings(), which dereferences m_settings
    // unchecked.
    if (m_settings && !m_loader)
        connect(m_settings.get(), &ModelSettingsNotifier::changed, this, [this] { followSettings(); });
}

QCoro::Task<> ChatModelCatalogNotifier::build()
{
    QPointer<CachedStateHolder> alive(this);
    if (m_loader) {
        setState(AsyncState<ChatModelCatalog>::loading());
        std::optional<ChatModelCatalog> loaded;
        try {
            // A copy in the coroutine's frame keeps the callable valid if this notifier is
            // destroyed during the await.
            const Loader loader = m_loader;
            loaded = co_await loader();
        } catch (const std::exception &error) {
            qWarning().noquote() << "[Chat] model catalogue loader failed:" << error.what();
        }
        // Covers both a normal return and a caught exception, since the notifier may have gone in
        // either case.
        if (!alive)
            co_return;
        setState(loaded ? AsyncState<ChatModelCatalog>::data(std::move(*loaded))
                        : AsyncState<ChatModelCatalog>::failed(QStringLiteral("model catalog unavailable")));
        co_return;
    }
    if (!m_settings) {
        setState(AsyncState<ChatModelCatalog>::failed(QStringLiteral("model catalog unavailable")));
        co_return;
    }
    // Settings that already hold a value are used directly, without a loading state or another
    // build.
    if (m_settings->value()) {
        followSettings();
        co_return;
    }
    setState(AsyncState<ChatModelCatalog>::loading());
    const std::shared_ptr<ModelSettingsNotifier> settings = m_settings;
    co_await settings->build();
    // The change signal may have delivered the same catalogue already; followSettings() then finds
    // it equal and emits nothing more.
    if (alive)
        followSettings();
}

QCoro::Task<> ChatModelCatalogNotifier::refreshSilently()
{
    QPointer<CachedStateHolder> alive(this);
    if (m_loader) {
        std::optional<ChatModelCatalog> loaded;
        try {
            const Loader loader = m_loader;
            loaded = co_await loader();
        } catch (const std::exception &error) {
            qWarning().noquote() << "[Chat] model catalogue reload failed:" << error.what();
        }
        if (alive && loaded)
            setState(AsyncState<ChatModelCatalog>::data(std::move(*loaded)));
        co_return;
    }
    if (!m_settings)
        co_return;
    // The settings' change signal carries the new catalogue here.
    const std::shared_ptr<ModelSettingsNotifier> settings = m_settings;
    co_await settings->refreshSilently();
}

void ChatModelCatalogNotifier::followSettings()
{
    const AsyncState<ModelSettingsData> &settings = m_settings->state();
    if (settings.value) {
        ChatModelCatalog next = ChatModelCatalog::fromModelSettingsData(*settings.value);
        // The status is compared too, so an equal catalogue still replaces a loading or failed
        // state.
        if (m_state.status == AsyncState<ChatModelCatalog>::Status::data && chatModelCatalogEquals(m_state.value, next))
            return;
        // A settings error is passed on only while there is no catalogue; otherwise the last one
        // stays on show.
        setState(AsyncState<ChatModelCatalog>::data(std::move(next)));
    } else if (settings.status == AsyncState<ModelSettingsData>::Status::error && !m_state.value) {
        setState(AsyncState<ChatModelCatalog>::failed(settings.error));
    }
}

void ChatModelCatalogNotifier::setState(AsyncState<ChatModelCatalog> state)
{
    m_state = std::move(state);
    emit changed();
}

} // namespace vexo
