#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// The media player a meeting's recording plays through: a URL, position, duration, the end and
// errors. Tests give their own; the app plays through QMediaPlayer. UI thread.
class MeetingAudioPlayerBackend
{
public:
    struct Events
    {
        std::function<void(qint64 positionMs)> position;
        std::function<void(std::optional<qint64> durationMs)> duration;
        std::function<void()> completed;
        std::function<void(const QString &reason)> error;
    };
    struct LoadResult
    {
        bool ok = false;
        std::optional<qint64> durationMs; // none when the player cannot tell
    };

    virtual ~MeetingAudioPlayerBackend() = default;

    // Replaces the listeners; empty events stop them.
    virtual void setEvents(Events events) = 0;
    // mimeType says what the data is ("audio/wav"); empty or "application/octet-stream" leaves it
    // to the player to tell from the data. A type the player cannot decode fails the load.
    virtual QCoro::Task<LoadResult> load(QString url, QString mimeType) = 0;
    // Each answers false when the player refused.
    virtual QCoro::Task<bool> play() = 0;
    // Whether the machine has a device to play through: a play refused without one is told apart.
    [[nodiscard]] virtual bool hasOutputDevice() const { return true; }
    virtual QCoro::Task<bool> pause() = 0;
    // Back to the start, the source kept loaded.
    virtual QCoro::Task<bool> stop() = 0;
    virtual QCoro::Task<bool> seek(qint64 positionMs) = 0;
    // Releases the player; nothing works afterwards.
    virtual void dispose() = 0;
};

} // namespace vexo
