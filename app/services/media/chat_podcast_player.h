#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// The audio player behind the podcast cards: plays one URL at a time. Tests give their own; the
// app plays through QMediaPlayer. UI thread.
class ChatPodcastPlayer
{
public:
    struct Events
    {
        std::function<void(bool playing)> stateChanged;
        std::function<void()> completed;
    };

    virtual ~ChatPodcastPlayer() = default;

    // Replaces the listeners; empty events stop them.
    virtual void setEvents(Events events) = 0;
    virtual void stop() = 0;
    // Starts the URL from its beginning; the player's error text when it cannot.
    virtual QCoro::Task<std::optional<QString>> play(QString url) = 0;
    virtual void pause() = 0;
};

} // namespace vexo
