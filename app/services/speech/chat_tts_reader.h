#pragma once

#include "app/app_context.h"
#include "common/clock.h"
#include "network/http_manager.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/speech/chat_tts_service.h"
#include "services/speech/common_tts_ws_client.h"
#include "services/speech/pcm_sink.h"
#include "services/speech/pcm_stream_player.h"
#include "services/settings/model_settings_notifier.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vexo {

// The window's reader of chat replies: its speech player on the installed sound device and its
// ChatTtsService on the window's gateway and session. Without an installed device there is no
// reader, and replies offer no read-aloud. UI thread only.
class ChatTtsReader
{
public:
    using OutputFactory = std::function<std::unique_ptr<PcmSink>()>;

    // The sound device the window's reader plays on; set before the first chat page is built.
    static void install(AppContext &context, OutputFactory factory);
    // The window's reader, made on first use; null when no device was installed.
    [[nodiscard]] static ChatTtsService *serviceOf(AppContext &context);
};

namespace detail {

inline const QString kChatTtsReaderName = QStringLiteral("chatTtsReader");

// Keeps the window's reader with the window's context.
class ChatTtsReaderHolder : public QObject
{
public:
    explicit ChatTtsReaderHolder(AppContext &context)
        : QObject(&context)
    {
        setObjectName(kChatTtsReaderName);
    }
    ~ChatTtsReaderHolder() override
    {
        service.reset(); // before the player it reads through
        player.reset();
    }

    ChatTtsReader::OutputFactory factory;
    SystemClock clock;
    std::unique_ptr<PcmStreamPlayer> player;
    std::unique_ptr<ChatTtsService> service;
};

inline ChatTtsReaderHolder &chatTtsHolderOf(AppContext &context)
{
    if (auto *holder = context.findChild<ChatTtsReaderHolder *>(kChatTtsReaderName, Qt::FindDirectChildrenOnly))
        return *holder;
    return *new ChatTtsReaderHolder(context); // owned by the context
}

} // namespace detail

inline void ChatTtsReader::install(AppContext &context, OutputFactory factory)
{
    detail::chatTtsHolderOf(context).factory = std::move(factory);
}

inline ChatTtsService *ChatTtsReader::serviceOf(AppContext &context)
{
    detail::ChatTtsReaderHolder &holder = detail::chatTtsHolderOf(context);
    if (holder.service)
        return holder.service.get();
    std::unique_ptr<PcmSink> output = holder.factory ? holder.factory() : nullptr;
    if (!output)
        return nullptr;
    holder.player = std::make_unique<PcmStreamPlayer>(std::move(output), holder.clock);
    AppContext *window = &context;
    CommonTtsWsClientDeps deps;
    deps.connectEnvironment = &context.webSockets();
    deps.clock = &holder.clock;
    deps.gatewayBaseUrl = [window] { return window->http().gatewayBase(); };
    // Read at every connect: the signed-in user may change while the window lives.
    deps.currentUserId = [window]() -> std::optional<QString> {
        const std::shared_ptr<AuthService> auth = window->providers().read(authServiceProvider);
        if (!auth || !auth->session() || !auth->session()->isValid())
            return std::nullopt;
        return auth->session()->userId;
    };
    holder.service = std::make_unique<ChatTtsService>(std::make_unique<CommonTtsWsClient>(std::move(deps)), *holder.player,
        holder.clock, [window]() -> QCoro::Task<std::optional<TtsVoiceSelection>> {
            const std::shared_ptr<ModelSettingsNotifier> settings = window->providers().read(modelSettingsProvider);
            if (!settings)
                co_return std::nullopt;
            const std::optional<ModelSettingsData> data = co_await settings->fetchModelSettings();
            co_return data ? data->ttsSelectedVoice() : std::nullopt;
        });
    return holder.service.get();
}

} // namespace vexo
