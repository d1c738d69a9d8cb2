#pragma once

// Helpers for playing streamed audio on the private sound server: a tone file, the sink's level
// while it plays, the stand-in store on a thread of its own and a watchdog for a stuck UI thread.

#include "tests/support/extra_trust_scope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/object_store_state.h"

#include <pulse/simple.h>

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace vexo::test {

constexpr int kRate = 16000;

// No step on the UI thread may hold it for 50 ms; the rest is room for a loaded test machine's
// scheduler, well under the 120-150 ms a stream opened on the UI thread holds it.
constexpr qint64 kUiStepLimitMs = 90;

// A mono 16-bit PCM WAV of a 1 kHz tone: the canonical 44-byte RIFF header and the samples.
inline QByteArray toneWav(int milliseconds)
{
    const quint32 samples = quint32(kRate * milliseconds / 1000);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(12000 * std::sin(2 * std::numbers::pi * 1000.0 * double(i) / kRate));
    return bytes;
}

inline void writeToneFile(const QString &path, int milliseconds)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(toneWav(milliseconds));
}

inline double monitorLevelWhile(const std::function<bool()> &playing)
{
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    int error = 0;
    std::vector<int16_t> block(kRate / 20);
    // Fragments of one block: the server's default is its own (PipeWire's PulseAudio server sends
    // two seconds at a time, longer than the whole tone).
    const pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(block.size() * 2)};
    pa_simple *stream = pa_simple_new(nullptr, "vexo-tests", PA_STREAM_RECORD, "vexo_sink_a.monitor", "monitor", &spec,
                                      nullptr, &attr, &error);
    if (!stream)
        return 0;
    double peak = 0;
    while (playing()) {
        if (pa_simple_read(stream, block.data(), block.size() * 2, &error) != 0)
            break;
        double sum = 0;
        for (const int16_t s : block)
            sum += double(s) * s;
        peak = std::max(peak, std::sqrt(sum / double(block.size())));
    }
    pa_simple_free(stream);
    return peak;
}

// The stand-in on a thread of its own, as the real store is another machine: a UI thread that waits
// on the stream must not also be the one that serves it. Its certificate is named for the app to
// trust, as a local run names it, unless the case is about one the app does not trust.
class StandInOnItsOwnThread
{
public:
    enum class Trust { named, notNamed };

    explicit StandInOnItsOwnThread(Trust trust = Trust::named)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QByteArray pem;
        onServerThread([&] {
            m_server = std::make_unique<gateway::GatewayServer>();
            m_listening = m_server->listenLocal(0) && m_server->listenLocalTls(0);
            pem = m_server->certificatePem();
        });
        if (trust == Trust::named)
            m_listening = m_trust.emplace(pem).ok() && m_listening;
    }
    ~StandInOnItsOwnThread()
    {
        onServerThread([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    [[nodiscard]] bool listening() const { return m_listening; }

    // Stores the bytes under the key; their signed https address (http when tls is false).
    QUrl store(const QString &key, const QByteArray &bytes, const QByteArray &contentType, bool tls = true)
    {
        QUrl url;
        onServerThread([&] {
            auto &store = m_server->areaState<gateway::ObjectStoreState>();
            store.objects.insert(key, gateway::ObjectStoreState::Object(bytes, contentType, gateway::ossEtagOf(bytes)));
            url = gateway::ObjectStoreState::signedGetUrl(tls ? m_server->tlsBaseUrl() : m_server->baseUrl(), key,
                                                          QDateTime::currentSecsSinceEpoch() + 3600);
        });
        return url;
    }

    // A tone of the given length stored under the key; its signed address.
    QUrl storeTone(const QString &key, int milliseconds, bool tls = true)
    {
        return store(key, toneWav(milliseconds), "audio/wav", tls);
    }

    void addStoreFault(const gateway::ObjectStoreState::Fault &fault)
    {
        onServerThread([&] { m_server->areaState<gateway::ObjectStoreState>().addFault(fault); });
    }

private:
    void onServerThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<gateway::GatewayServer> m_server;
    std::optional<ExtraTrustScope> m_trust;
    bool m_listening = false;
};

// Ends the process when a case has not finished in time: a frozen UI thread runs no timer of its own.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit, const char *what)
        : m_thread([this, limit, what] {
            std::unique_lock lock(m_mutex);
            if (!m_finished.wait_for(lock, limit, [this] { return m_done; })) {
                std::fprintf(stderr, "%s: not done within %llds, the UI thread is stuck\n", what,
                             static_cast<long long>(limit.count()));
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace vexo::test
