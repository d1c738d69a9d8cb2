/*
 * Gives errors their text form, queues functions on the event loop for resuming coroutines, and
 * builds a clock-driven sleep whose timer is kept alive by its own callback.
 */
#include "services/media/audio_async.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vexo {

QString AudioError::text() const
{
    switch (kind) {
    case Kind::Timeout:
        return QStringLiteral("TimeoutException: ") + message;
    case Kind::MissingPlugin:
        return QStringLiteral("MissingPluginException(") + message + QLatin1Char(')');
    case Kind::SystemAudio:
        return QStringLiteral("VexoSystemAudioException(") + code + QStringLiteral("): ") + systemAudioDiagnosticMessage(code, message);
    case Kind::Platform:
        return QStringLiteral("PlatformException(") + code + QStringLiteral(", ") + message + QLatin1Char(')');
    case Kind::State:
        return QStringLiteral("Bad state: ") + message;
    case Kind::Other:
        break;
    }
    return message;
}

namespace detail {

void postToEventLoop(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued even when called on the main thread, so fn never runs inside its caller.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace detail

Async<Done> sleepFor(Clock &clock, qint64 ms)
{
    Promise<Done> promise;
    // The callback holds the holder and the holder owns the timer, a cycle that keeps the timer
    // alive without an outside owner. The queued reset() breaks it once the timeout has returned.
    auto holder = std::make_shared<std::unique_ptr<ClockTimer>>(clock.createTimer());
    (*holder)->start(ms, false, [promise, holder] {
        promise.resolve(Done{});
        // Released outside its own timeout; the holder's copy in this callback goes with it.
        detail::postToEventLoop([holder] { holder->reset(); });
    });
    return promise.future();
}

} // namespace vexo
