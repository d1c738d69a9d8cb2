#include "host/audio_input_channel.h"

#include "platform/audio/channel_arguments.h"

#include <QDebug>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace vexo::host {

using engine::StandardValue;

struct DesktopAudioInputChannel::Run
{
    std::mutex mutex;
    QByteArray buffer;
    std::atomic<bool> stop{false};
    std::atomic<bool> threadFailed{false};
    bool capturing = false;
    bool failureReported = false;
    std::thread thread;
    std::future<void> done;
};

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
    StopCapture();
}

void DesktopAudioInputChannel::HandleMethodCall(const engine::MethodCall &call, const engine::MethodResultPtr &result)
{
    const QString &method = call.method;
    if (method == QLatin1String("getDefaultInputDeviceId")) {
        auto system = m_factory();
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
        if (m_run) {
            std::lock_guard lock(m_run->mutex);
            if (m_run->capturing) {
                bytes = m_run->buffer.left(kReadLimit);
                m_run->buffer.remove(0, bytes.size());
                // A dead capture says so once its audio is read, instead of answering empty forever.
                if (bytes.isEmpty() && m_run->threadFailed.load() && !m_run->failureReported) {
                    m_run->failureReported = true;
                    m_run->capturing = false;
                    result->error(QStringLiteral("CAPTURE_FAILED"), QStringLiteral("Capture thread ended"));
                    return;
                }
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
    StopCapture();
    const int rate = sampleRate < 1 ? 16000 : sampleRate;
    const int count = channels < 1 ? 1 : channels;
    auto run = std::make_shared<Run>();
    auto report = std::make_shared<std::promise<QString>>();
    std::future<QString> started = report->get_future();
    auto donePromise = std::make_shared<std::promise<void>>();
    run->done = donePromise->get_future();
    AudioSystemFactory factory = m_factory;
    // The thread holds its own run: after a stop it can only ever touch that run's buffer.
    run->thread = std::thread([run, report, donePromise, factory, rate, count, deviceId] {
        auto system = factory();
        QString why;
        auto stream = system ? system->openMicrophone(deviceId, rate, count, &why) : nullptr;
        if (!stream) {
            report->set_value(why.isEmpty() ? QStringLiteral("OpenCaptureClient failed") : why);
            donePromise->set_value();
            return;
        }
        report->set_value(QString());
        quint64 pushed = 0;
        QByteArray packet;
        while (!run->stop.load()) {
            qsizetype size = 0;
            if (stream->nextPacketSize(size) == audio::PacketCaptureStream::Status::Failed) {
                run->threadFailed = true;
                break;
            }
            if (size == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            bool silent = false;
            if (stream->readPacket(packet, silent) == audio::PacketCaptureStream::Status::Failed) {
                run->threadFailed = true;
                break;
            }
            if (pushed++ == 0)
                qInfo("[VexoAudioInput] first PCM push %lld bytes silent=%d", qlonglong(packet.size()), int(silent));
            std::lock_guard lock(run->mutex);
            appendBounded(run->buffer, packet, kBufferLimit);
        }
        qInfo("[VexoAudioInput] capture loop exit pushed=%llu", pushed);
        stream.reset();
        donePromise->set_value();
    });
    m_run = run;
    // Bounded: a device that never opens must not freeze the window.
    if (started.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        if (reason)
            *reason = QStringLiteral("Capture start timed out");
        StopCapture();
        return false;
    }
    const QString failure = started.get();
    if (!failure.isEmpty()) {
        if (reason)
            *reason = failure;
        StopCapture();
        return false;
    }
    std::lock_guard lock(run->mutex);
    run->capturing = true;
    return true;
}

void DesktopAudioInputChannel::StopCapture()
{
    std::shared_ptr<Run> run = std::exchange(m_run, nullptr);
    if (!run)
        return;
    run->stop = true;
    if (run->done.wait_for(std::chrono::milliseconds(400)) != std::future_status::ready)
        qWarning("[VexoAudioInput] capture thread stop timed out");
    if (run->thread.joinable()) {
        if (run->done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            run->thread.join();
        else
            run->thread.detach();
    }
    std::lock_guard lock(run->mutex);
    run->capturing = false;
    run->buffer.clear();
}

} // namespace vexo::host
