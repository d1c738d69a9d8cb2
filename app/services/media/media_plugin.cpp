#include "services/media/media_plugin.h"

#include "common/engine_plugin.h"
#include "platform/media/media_plugin_entries.h"

namespace vexo::media_plugin {

namespace {

template <typename Entry>
Entry entry(const char *symbol)
{
    // A static inside a template exists once per Entry type, so the hooks are shared once for each
    // type, before the lookup below returns a function that could make a player. When the hook
    // symbol is not found, sharing is skipped and not tried again for that type.
    static const bool shared = [] {
        if (auto share = reinterpret_cast<ShareAsyncContext>(
                engine_plugin::resolve(vexo::media_plugin::kLibrary, kShareAsyncContextEntry)))
            share(asyncContextHooks());
        return true;
    }();
    (void)shared;
    return reinterpret_cast<Entry>(engine_plugin::resolve(vexo::media_plugin::kLibrary, symbol));
}

// What a machine without the media plug-in plays on: nothing loads, and there is no device, so the
// screens say so as they would on a machine without sound.
class MissingMeetingAudioPlayer : public MeetingAudioPlayerBackend
{
public:
    void setEvents(Events) override {}
    QCoro::Task<LoadResult> load(QString, QString) override { co_return LoadResult{}; }
    QCoro::Task<bool> play() override { co_return false; }
    [[nodiscard]] bool hasOutputDevice() const override { return false; }
    QCoro::Task<bool> pause() override { co_return false; }
    QCoro::Task<bool> stop() override { co_return false; }
    QCoro::Task<bool> seek(qint64) override { co_return false; }
    void dispose() override {}
};

class MissingPodcastPlayer : public ChatPodcastPlayer
{
public:
    void setEvents(Events) override {}
    void stop() override {}
    QCoro::Task<std::optional<QString>> play(QString) override { co_return QStringLiteral("no audio player"); }
    void pause() override {}
};

class MissingSpeechSink : public PcmSink
{
public:
    bool open(int, int, QString *error) override { return refuse(error); }
    bool append(const QByteArray &, QString *error) override { return refuse(error); }
    bool markEnd(QString *error) override { return refuse(error); }
    bool play(QString *error) override { return refuse(error); }
    void close() override {}
    void setPlaybackEnded(std::function<void()>) override {}

private:
    // The caller may pass a null error pointer; the false result alone then reports the failure.
    static bool refuse(QString *error)
    {
        if (error)
            *error = QStringLiteral("no audio output device");
        return false;
    }
};

// The players are made with their pages, long before anything plays: each makes the plug-in's
// player, and so maps Qt Multimedia, only when it is first asked to load, play or open.
class LazyMeetingAudioPlayer : public MeetingAudioPlayerBackend
{
public:
    // Until the player exists the callbacks wait in m_events, where a later set replaces an
    // earlier one.
    void setEvents(Events events) override
    {
        if (m_player)
            m_player->setEvents(std::move(events));
        else
            m_events = std::move(events);
    }
    QCoro::Task<LoadResult> load(QString url, QString mimeType) override
    {
        return player().load(std::move(url), std::move(mimeType));
    }
    QCoro::Task<bool> play() override { return player().play(); }
    // Even this query creates the player, which is why player() is const and the fields it fills
    // are mutable.
    [[nodiscard]] bool hasOutputDevice() const override { return player().hasOutputDevice(); }
    QCoro::Task<bool> pause() override { return player().pause(); }
    QCoro::Task<bool> stop() override { return player().stop(); }
    QCoro::Task<bool> seek(qint64 positionMs) override { return player().seek(positionMs); }
    void dispose() override
    {
        // Remembered even when there is no player yet, because player() reads it to decide what a
        // late call gets.
        m_disposed = true;
        if (m_player)
            m_player->dispose();
    }

private:
    MeetingAudioPlayerBackend &player() const
    {
        if (!m_player) {
            auto create = m_disposed ? nullptr : entry<CreateMeetingPlayer>(kCreateMeetingPlayerEntry);
            m_player.reset(create ? create() : new MissingMeetingAudioPlayer);
            // Handed over before the caller's request reaches the player, so events raised by that
            // request have a receiver. The moved-from m_events is not used again, as setEvents()
            // now goes straight to the player.
            m_player->setEvents(std::move(m_events));
            if (m_disposed)
                m_player->dispose();
        }
        return *m_player;
    }

    mutable std::unique_ptr<MeetingAudioPlayerBackend> m_player;
    mutable Events m_events;
    bool m_disposed = false;
};

class LazyPodcastPlayer : public ChatPodcastPlayer
{
public:
    void setEvents(Events events) override
    {
        if (m_player)
            m_player->setEvents(std::move(events));
        else
            m_events = std::move(events);
    }
    // Nothing can be playing before the first play(), so stop() and pause() do nothing then,
    // rather than open the plug-in just to silence it.
    void stop() override
    {
        if (m_player)
            m_player->stop();
    }
    QCoro::Task<std::optional<QString>> play(QString url) override { return player().play(std::move(url)); }
    void pause() override
    {
        if (m_player)
            m_player->pause();
    }

private:
    ChatPodcastPlayer &player()
    {
        if (!m_player) {
            auto create = entry<CreatePodcastPlayer>(kCreatePodcastPlayerEntry);
            m_player.reset(create ? create() : new MissingPodcastPlayer);
            m_player->setEvents(std::move(m_events));
        }
        return *m_player;
    }

    std::unique_ptr<ChatPodcastPlayer> m_player;
    Events m_events;
};

class LazySpeechSink : public PcmSink
{
public:
    bool open(int sampleRate, int channels, QString *error) override { return sink().open(sampleRate, channels, error); }
    bool append(const QByteArray &pcm, QString *error) override { return sink().append(pcm, error); }
    bool markEnd(QString *error) override { return sink().markEnd(error); }
    bool play(QString *error) override { return sink().play(error); }
    // A sink that was never made has nothing to close, so closing does not create one.
    void close() override
    {
        if (m_sink)
            m_sink->close();
    }
    void setPlaybackEnded(std::function<void()> ended) override
    {
        if (m_sink)
            m_sink->setPlaybackEnded(std::move(ended));
        else
            m_ended = std::move(ended);
    }

private:
    PcmSink &sink()
    {
        if (!m_sink) {
            auto create = entry<CreateSpeechSink>(kCreateSpeechSinkEntry);
            m_sink.reset(create ? create() : new MissingSpeechSink);
            // Set before the sink is first used, so an end of playback cannot arrive while the
            // callback still waits in m_ended.
            m_sink->setPlaybackEnded(std::move(m_ended));
        }
        return *m_sink;
    }

    std::unique_ptr<PcmSink> m_sink;
    std::function<void()> m_ended;
};

} // namespace

std::unique_ptr<MeetingAudioPlayerBackend> makeMeetingAudioPlayer()
{
    return std::make_unique<LazyMeetingAudioPlayer>();
}

std::unique_ptr<ChatPodcastPlayer> makePodcastPlayer()
{
    return std::make_unique<LazyPodcastPlayer>();
}

std::unique_ptr<PcmSink> makeSpeechSink()
{
    return std::make_unique<LazySpeechSink>();
}

} // namespace vexo::media_plugin
