/*
 * Serves microphone audio over a method channel by polling. A capture thread appends packets to a
 * bounded buffer, and each read call takes a piece from its front. Starting first stops an earlier
 * capture, then waits up to five seconds for the device to report that it opened. Each start makes
 * its own Run, so callbacks of an old thread cannot reach the buffer of a new one.
 */
#include "host/audio_input_channel.h"

#include "platform/audio/channel_arguments.h"
#include "platform/audio/microphone_capture.h"

#include <QDebug>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace vexo::host {

using engine::StandardValue;

struct DesktopAudioInputChannel::Run
{
    // What the capture thread writes; the thread's callbacks hold it, not the run.
    struct Shared
    {
        std::mutex mutex;
        QByteArray buffer;
        std::atomic<bool> threadFailed{false};
        std::atomic<quint64> pushed{0};
    };

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::unique_ptr<audio::MicrophoneCapture> capture;
    // UI thread only.
    bool capturing = false;
    // Makes a dead capture report its failure a single time.
    bool failureReported = false;
};

// Makes room by dropping the oldest audio, so a slow reader loses the past and not the present.
// With a limit of 10, 8 bytes held and a packet of 4, the excess is 2: the first 2 bytes go and 10
// remain.
void appendBounded(QByteArray &buffer, const QByteArray &packet, qsizetype limit)
{
    const qsizetype excess = buffer.size() + packet.size() - limit;
    if (excess > 0) {
        if (excess >= buffer.size())
            buffer.clear();
        else
            buffer.remove(0, excess);
    }
    buffer.append(packet);
}

DesktopAudioInputChannel::DesktopAudioInputChannel(engine::BinaryMessenger &messenger, AudioSystemFactory factory)
    : m_channel(messenger, QString::fromLatin1(kDesktopAudioInputChannel))
    , m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [] { return audio::createPulseAudioSystem(QStringLiteral("Vexo microphone")); };
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, engine::MethodResultPtr result) { HandleMethodCall(call, result); });
}

DesktopAudioInputChannel::~DesktopAudioInputChannel()
{
    // Stops the thread while the members still exist.
    StopCapture();
}

void DesktopAudioInputChannel::HandleMethodCall(const engine::MethodCall &call, const engine::MethodResultPtr &result)
{
    const QString &method = call.method;
    if (method == QLatin1String("getDefaultInputDeviceId")) {
        auto system = m_factory();
        // A missing audio system and an empty id lead to the same error.
        const QString id = system ? system->defaultInputId() : QString();
        if (id.isEmpty())
            result->error(QStringLiteral("UNAVAILABLE"), QStringLiteral("Default capture endpoint unavailable"));
        else
            result->success(StandardValue(id));
    } else if (method == QLatin1String("startSharedPcmCapture")) {
        QString reason;
        if (StartCapture(audio::intArgument(call.arguments, QStringLiteral("sampleRate"), 16000),
                         audio::intArgument(call.arguments, QStringLiteral("numChannels"), 1),
                         audio::stringArgument(call.arguments, QStringLiteral("deviceId")), &reason))
            result->success(StandardValue(true));
        else
            result->error(QStringLiteral("START_FAILED"), reason);
    } else if (method == QLatin1String("readSharedPcmCapture")) {
        QByteArray bytes;
        // Without a capture the answer is a success with no bytes, not an error.
        if (m_run && m_run->capturing) {
            {
                std::lock_guard lock(m_run->shared->mutex);
                bytes = m_run->shared->buffer.left(kReadLimit);
                // Removes just what was taken, which may be less than kReadLimit; anything beyond
                // it waits for the next read.
                m_run->shared->buffer.remove(0, bytes.size());
            }
            // A dead capture says so once its audio is read, instead of answering empty forever.
            if (bytes.isEmpty() && m_run->shared->threadFailed.load() && !m_run->failureReported) {
                m_run->failureReported = true;
                // Later reads then answer with empty bytes until a new start.
                m_run->capturing = false;
                result->error(QStringLiteral("CAPTURE_FAILED"), QStringLiteral("Capture thread ended"));
                return;
            }
        }
        result->success(StandardValue(bytes));
    } else if (method == QLatin1String("stopSharedPcmCapture")) {
        StopCapture();
        result->success(StandardValue(true));
    } else {
        result->notImplemented();
    }
}

bool DesktopAudioInputChannel::StartCapture(int sampleRate, int channels, const QString &deviceId, QString *reason)
{
    // The old capture gives up its device before the new one opens it.
    StopCapture();
    const int rate = sampleRate < 1 ? 16000 : sampleRate;
    const int count = channels < 1 ? 1 : channels;
    auto run = std::make_shared<Run>();
    // Shared with the callback, so a device that opens after the time-out still has a valid
    // promise to set.
    auto report = std::make_shared<std::promise<QString>>();
    std::future<QString> started = report->get_future();
    run->capture = std::make_unique<audio::MicrophoneCapture>(std::shared_ptr<audio::AudioSystem>(m_factory()), deviceId,
                                                              rate, count);
    audio::MicrophoneCapture::Callbacks callbacks;
    callbacks.onOpened = [report](const QString &why) { report->set_value(why); };
    // The thread only ever touches its own run's buffer, even after a stop.
    callbacks.onChunk = [shared = run->shared](const QByteArray &packet, bool silent) {
        // The increment returns the old count, so only the first packet is logged.
        if (shared->pushed++ == 0)
            qInfo("[VexoAudioInput] first PCM push %lld bytes silent=%d", qlonglong(packet.size()), int(silent));
        std::lock_guard lock(shared->mutex);
        appendBounded(shared->buffer, packet, kBufferLimit);
    };
    callbacks.onFailed = [shared = run->shared](const QString &) { shared->threadFailed = true; };
    run->capture->start(std::move(callbacks));
    // Stored before the wait, because StopCapture() on the failure paths works on m_run.
    m_run = run;
    // Bounded: a device that never opens must not freeze the window.
    if (started.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        if (reason)
            *reason = QStringLiteral("Capture start timed out");
        StopCapture();
        return false;
    }
    // An empty text means the device opened; anything else is the reason it did not.
    const QString failure = started.get();
    if (!failure.isEmpty()) {
        if (reason)
            *reason = failure;
        StopCapture();
        return false;
    }
    run->capturing = true;
    return true;
}

void DesktopAudioInputChannel::StopCapture()
{
    // m_run is emptied first, so a second stop finds nothing to do, while the local pointer keeps
    // the run alive to the end.
    std::shared_ptr<Run> run = std::exchange(m_run, nullptr);
    if (!run)
        return;
    if (!run->capture->stop())
        qWarning("[VexoAudioInput] capture thread stop timed out");
    else
        qInfo("[VexoAudioInput] capture loop exit pushed=%llu", qulonglong(run->shared->pushed.load()));
    run->capturing = false;
    // The lock is still needed here: after a stop that timed out, the thread may be appending.
    std::lock_guard lock(run->shared->mutex);
    run->shared->buffer.clear();
}

} // namespace vexo::host
