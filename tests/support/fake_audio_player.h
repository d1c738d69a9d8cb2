/*
 * Records player calls and answers them from a Shared block that the test and the player both
 * hold. The test sets the answers there, reads the calls back, and fires the stored events itself,
 * since nothing here fires them. Only load can be made to wait; the other operations finish at
 * once.
 */
#pragma once

#include "services/meeting/meeting_audio_player_backend.h"

#include <QStringList>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vexo::test {

// A player driven by the test: loads answer when released, calls are recorded.
class FakeAudioPlayer : public MeetingAudioPlayerBackend
{
public:
    struct Shared
    {
        Events events;
        QStringList calls;
        QStringList mimeTypes; // what each load was told the data is
        std::optional<LoadResult> nextLoad = LoadResult{true, 60'000};
        bool holdLoads = false;
        int releasedLoads = 0;
        bool playOk = true;
        bool outputDevice = true;
        bool disposed = false;
    };

    explicit FakeAudioPlayer(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    void setEvents(Events events) override { m_shared->events = std::move(events); }
    QCoro::Task<LoadResult> load(QString url, QString mimeType) override
    {
        // The coroutine keeps its own reference, so a load still waiting after the player is
        // destroyed does not touch the player.
        const std::shared_ptr<Shared> shared = m_shared;
        shared->calls.append(QStringLiteral("load ") + url);
        shared->mimeTypes.append(mimeType);
        // The ticket is the load's place among calls of all kinds: a load after one play gets 2,
        // and waits until releasedLoads reaches 2 or holdLoads is cleared.
        const int ticket = int(shared->calls.size());
        while (shared->holdLoads && shared->releasedLoads < ticket)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // Read only on release, so a test may change the outcome while the load is held.
        co_return shared->nextLoad.value_or(LoadResult{});
    }
    QCoro::Task<bool> play() override
    {
        m_shared->calls.append(QStringLiteral("play"));
        co_return m_shared->playOk;
    }
    [[nodiscard]] bool hasOutputDevice() const override { return m_shared->outputDevice; }
    QCoro::Task<bool> pause() override
    {
        m_shared->calls.append(QStringLiteral("pause"));
        co_return true;
    }
    QCoro::Task<bool> stop() override
    {
        m_shared->calls.append(QStringLiteral("stop"));
        co_return true;
    }
    QCoro::Task<bool> seek(qint64 positionMs) override
    {
        m_shared->calls.append(QStringLiteral("seek %1").arg(positionMs));
        co_return true;
    }
    void dispose() override { m_shared->disposed = true; }

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace vexo::test
