/*
 * Turns capture errors into text and supplies the queued posting and clock sleep that the
 * asynchronous steps build on. A sleep ends when its timer resolves a Completion, which resumes
 * the waiting coroutine through postToEventLoop.
 */
#include "services/media/audio_task.h"

#include "common/async_context.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vexo {

QString AudioError::text() const
{
    // Only SystemAudio rewrites its message, by code; Other falls through to the bare message.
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
    // Queued even when the caller is already on the main thread, so fn never runs inside the call
    // that posts it.
    QMetaObject::invokeMethod(app, carryAsyncContext(std::move(fn)), Qt::QueuedConnection);
}

} // namespace detail

AudioTask<Done> sleepFor(Clock &clock, qint64 ms)
{
    Completion<Done> elapsed;
    // Released when this resumes, queued, outside the timer's own callback.
    const std::unique_ptr<ClockTimer> timer = clock.createTimer();
    // The captured copy shares its outcome with the one awaited below.
    timer->start(ms, false, [elapsed] { elapsed.resolve(Done{}); });
    co_return co_await elapsed;
}

} // namespace vexo
