#pragma once

#include "common/async_context.h"
#include "services/meeting/meeting_audio_player_backend.h"
#include "services/media/chat_podcast_player.h"
#include "services/speech/pcm_sink.h"

#include <memory>

namespace vexo {

// The app's players and speech output, all on Qt Multimedia, live in the media plug-in
// (platform/media/media_plugin_entries.h), opened when the first of them is first asked to load,
// play or open. UI thread.
namespace media_plugin {

// The players carry the windows' async contexts (common/async_context.h) with the plug-in's own copy
// of that code: it takes the app's hooks once, before its first player is made.
inline constexpr char kShareAsyncContextEntry[] = "vexo_media_share_async_context";
using ShareAsyncContext = void (*)(AsyncContextHooks hooks);
inline constexpr char kCreateMeetingPlayerEntry[] = "vexo_media_create_meeting_player";
using CreateMeetingPlayer = MeetingAudioPlayerBackend *(*)();
inline constexpr char kCreatePodcastPlayerEntry[] = "vexo_media_create_podcast_player";
using CreatePodcastPlayer = ChatPodcastPlayer *(*)();
inline constexpr char kCreateSpeechSinkEntry[] = "vexo_media_create_speech_sink";
using CreateSpeechSink = PcmSink *(*)();

// A recording's player on QMediaPlayer; without the plug-in one that loads nothing and has no device.
[[nodiscard]] std::unique_ptr<MeetingAudioPlayerBackend> makeMeetingAudioPlayer();
// Podcast episodes on QMediaPlayer; without the plug-in every play fails.
[[nodiscard]] std::unique_ptr<ChatPodcastPlayer> makePodcastPlayer();
// Streamed speech on QAudioSink; without the plug-in one that never opens.
[[nodiscard]] std::unique_ptr<PcmSink> makeSpeechSink();

} // namespace media_plugin

} // namespace vexo
