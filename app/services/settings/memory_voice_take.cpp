/*
 * Collects microphone frames into a capped buffer. Start installs a frame handler on the recorder,
 * and stop or the destructor removes it and ends the capture. Because recorder calls and queued
 * callbacks can outlast the take, they hold a weak reference to its life marker and check it
 * before touching the take.
 */
#include "services/settings/memory_voice_take.h"

#include "services/media/audio_recorder_service.h"

#include <QMetaObject>
#include <QCoreApplication>

namespace vexo {

namespace {

// Stops a capture nobody waits for any more.
QCoro::Task<> stopDetached(std::shared_ptr<AudioRecorderService> recorder)
{
    // The shared pointer held by this coroutine keeps the recorder alive until it has stopped.
    AudioTask<Done> stopping = recorder->stopRecording();
    (void)co_await std::move(stopping);
}

} // namespace

bool MemoryVoiceTake::appendCapped(QByteArray &pcm, const QString &base64Frame, qint64 cap)
{
    if (pcm.size() >= cap)
        return false;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64Frame.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return true;
    // Cuts the last frame to fit: with a cap of 10 and 8 bytes held, a 4-byte frame adds 2 and the
    // result is false.
    pcm.append(decoded.decoded.left(cap - pcm.size()));
    return pcm.size() < cap;
}

MemoryVoiceTake::MemoryVoiceTake(std::shared_ptr<AudioRecorderService> recorder, qint64 capBytes)
    : m_recorder(std::move(recorder)), m_cap(capBytes)
{
}

MemoryVoiceTake::~MemoryVoiceTake()
{
    *m_alive = false;
    if (m_recorder && m_capturing) {
        m_recorder->onAudioFrame = {};
        QCoro::Task<> stopping = stopDetached(m_recorder);
        Q_UNUSED(stopping);
    }
}

QCoro::Task<bool> MemoryVoiceTake::start(std::function<void()> onFull)
{
    if (!m_recorder || m_capturing)
        co_return false;
    m_pcm.clear();
    std::weak_ptr<bool> alive = m_alive;
    m_recorder->onAudioFrame = [this, alive, onFull = std::move(onFull), full = false](const QString &frame,
                                                                                      int) mutable {
        if (alive.expired() || full)
            return;
        if (!appendCapped(m_pcm, frame, m_cap)) {
            full = true;
            // Queued because onFull may call stop, which clears the recorder's handler while that
            // handler would still be running. The full flag lets this happen once per take.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, onFull] {
                    if (!alive.expired() && onFull)
                        onFull();
                },
                Qt::QueuedConnection);
        }
    };
    // Set before the wait, so a second start is refused and a take destroyed meanwhile still stops
    // the recorder.
    m_capturing = true;
    AudioTask<bool> starting = m_recorder->startStreamRecording();
    const Result<bool> started = co_await std::move(starting);
    // The take may be gone by now; only locals may be used until this check has passed.
    if (alive.expired())
        co_return false;
    if (started.ok() && started.value())
        co_return true;
    m_recorder->onAudioFrame = {};
    m_capturing = false;
    co_return false;
}

QCoro::Task<> MemoryVoiceTake::stop()
{
    if (!m_recorder || !m_capturing)
        co_return;
    // Cleared before the wait, so a second stop returns at once. The samples stay readable until
    // the next start.
    m_capturing = false;
    m_recorder->onAudioFrame = {};
    std::shared_ptr<AudioRecorderService> recorder = m_recorder;
    AudioTask<Done> stopping = recorder->stopRecording();
    (void)co_await std::move(stopping);
}

} // namespace vexo
