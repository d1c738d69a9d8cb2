#pragma once

#include "app/app_context.h"
#include "common/clock.h"
#include "network/http_manager.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/meeting/meeting_audio_player_backend.h"
#include "services/speech/chat_tts_service.h"
#include "services/speech/common_tts_ws_client.h"
#include "services/speech/local_wav_preview_player.h"
#include "services/speech/pcm_sink.h"
#include "services/speech/pcm_stream_player.h"
#include "services/speech/settings_preview_audio_coordinator.h"
#include "services/settings/model_settings_notifier.h"

#include <QObject>
#include <QPointer>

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
    using ClipPlayerFactory = std::function<std::unique_ptr<MeetingAudioPlayerBackend>()>;

    // The sound device the window's reader plays on, and the media player the official-voice
    // preview plays its clips on; set before the first chat page is built.
    static void install(AppContext &context, OutputFactory factory, ClipPlayerFactory clips);
    // The window's reader, made on first use; null when no device was installed.
    [[nodiscard]] static ChatTtsService *serviceOf(AppContext &context);
    // The process's voice previews: made beside the reader of the first window that asks with a
    // sound device, and shared by every window until that one goes; null when there is no reader.
    [[nodiscard]] static SettingsPreviewAudioCoordinator *previewsOf(AppContext &context);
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
        previews.reset(); // before the reader it stops and the player it streams on
        service.reset(); // before the player it reads through
        player.reset();
    }

    ChatTtsReader::OutputFactory factory;
    ChatTtsReader::ClipPlayerFactory clips;
    SystemClock clock;
    std::unique_ptr<PcmStreamPlayer> player;
    std::unique_ptr<ChatTtsService> service;
    std::unique_ptr<SettingsPreviewAudioCoordinator> previews;
};

// The window whose holder keeps the process's voice previews.
inline QPointer<ChatTtsReaderHolder> &previewsHolder()
{
    static QPointer<ChatTtsReaderHolder> holder;
    return holder;
}

inline ChatTtsReaderHolder &chatTtsHolderOf(AppContext &context)
{
    if (auto *holder = context.findChild<ChatTtsReaderHolder *>(kChatTtsReaderName, Qt::FindDirectChildrenOnly))
        return *holder;
    return *new ChatTtsReaderHolder(context); // owned by the context
}

// A synthesis socket on the window's gateway, for the user signed in at each connect.
inline std::unique_ptr<CommonTtsWsClient> ttsClientOf(AppContext &context, Clock &clock)
{
    AppContext *window = &context;
    CommonTtsWsClientDeps deps;
    deps.connectEnvironment = &context.webSockets();
    deps.clock = &clock;
    deps.gatewayBaseUrl = [window] { return window->http().gatewayBase(); };
    // Read at every connect: the signed-in user may change while the window lives.
    deps.currentUserId = [window]() -> std::optional<QString> {
        const std::shared_ptr<AuthService> auth = window->providers().read(authServiceProvider);
        if (!auth || !auth->session() || !auth->session()->isValid())
            return std::nullopt;
        return auth->session()->userId;
    };
    return std::make_unique<CommonTtsWsClient>(std::move(deps));
}

} // namespace detail

inline void ChatTtsReader::install(AppContext &context, OutputFactory factory, ClipPlayerFactory clips)
{
    detail::ChatTtsReaderHolder &holder = detail::chatTtsHolderOf(context);
    holder.factory = std::move(factory);
    holder.clips = std::move(clips);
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
    holder.service = std::make_unique<ChatTtsService>(detail::ttsClientOf(context, holder.clock), *holder.player,
        holder.clock, [window]() -> QCoro::Task<std::optional<TtsVoiceSelection>> {
            const std::shared_ptr<ModelSettingsNotifier> settings = window->providers().read(modelSettingsProvider);
            if (!settings)
                co_return std::nullopt;
            const std::optional<ModelSettingsData> data = co_await settings->fetchModelSettings();
            co_return data ? data->ttsSelectedVoice() : std::nullopt;
        });
    return holder.service.get();
}

inline SettingsPreviewAudioCoordinator *ChatTtsReader::previewsOf(AppContext &context)
{
    // One preview at a time in the process: whichever window asks gets the one coordinator.
    if (detail::ChatTtsReaderHolder *owner = detail::previewsHolder(); owner && owner->previews)
        return owner->previews.get();
    detail::ChatTtsReaderHolder &holder = detail::chatTtsHolderOf(context);
    ChatTtsService *reader = serviceOf(context);
    if (!reader || !holder.clips)
        return nullptr;
    AppContext *window = &context;
    detail::ChatTtsReaderHolder *kept = &holder;
    holder.previews = std::make_unique<SettingsPreviewAudioCoordinator>(
        [window, kept] {
            auto clip = std::make_unique<LocalWavPreviewPlayer>(kept->clips(), kept->clock);
            return std::make_unique<WsTtsPreviewPlayer>(detail::ttsClientOf(*window, kept->clock), std::move(clip), kept->clock);
        },
        [window, kept] {
            return std::make_unique<WsTtsStreamPreviewPlayer>(detail::ttsClientOf(*window, kept->clock), *kept->player, kept->clock);
        },
        *holder.player, reader, holder.clock);
    detail::previewsHolder() = &holder;
    return holder.previews.get();
}

} // namespace vexo
