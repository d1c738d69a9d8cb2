#pragma once

// Helpers for capture tests on the private sound server: a tone player, the default sink switch
// (always restored) and signal measures.

#include "tests/support/tone_level.h"

#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/simple.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace vexo::test {

// Plays a sine into a sink (empty = the default sink) until destroyed.
class TonePlayer
{
public:
    TonePlayer(double hz, const char *sink = nullptr, double amplitude = 12000)
        : m_thread([this, hz, sink, amplitude] { run(hz, sink, amplitude); })
    {
    }
    ~TonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run(double hz, const char *sink, double amplitude)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
        int error = 0;
        // A short buffer keeps the null sink rendering in small blocks, as a sound card would.
        pa_buffer_attr attr{uint32_t(-1), uint32_t(pa_usec_to_bytes(30000, &spec)), uint32_t(-1), uint32_t(-1),
                            uint32_t(-1)};
        pa_simple *stream = pa_simple_new(nullptr, "vexo-tests", PA_STREAM_PLAYBACK, sink, "tone", &spec, nullptr,
                                          &attr, &error);
        if (!stream)
            return;
        std::vector<int16_t> block(480);
        long long n = 0;
        while (!m_stop) {
            for (auto &s : block)
                s = int16_t(amplitude * std::sin(2 * std::numbers::pi * hz * double(n++) / 48000.0));
            pa_simple_write(stream, block.data(), block.size() * 2, &error);
        }
        pa_simple_free(stream);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Polls fn until it holds or the time is up (capture start-up on an idle null sink takes a while).
template <typename Fn>
bool waitFor(Fn fn, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!fn()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline QString pactl(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// This process's playback streams on the server, each as "corked" or "playing".
inline QStringList ownPlaybackStreams()
{
    const QString listing = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    const QString pid = QString::number(QCoreApplication::applicationPid());
    static const QRegularExpression processId(QStringLiteral("application\\.process\\.id = \"(\\d+)\""));
    static const QRegularExpression corked(QStringLiteral("Corked: (yes|no)"));
    QStringList own;
    for (const QString &block : listing.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch owner = processId.match(block);
        if (owner.hasMatch() && owner.captured(1) == pid)
            own << (corked.match(block).captured(1) == QStringLiteral("yes") ? QStringLiteral("corked") : QStringLiteral("playing"));
    }
    return own;
}

inline QString defaultSink()
{
    return pactl({QStringLiteral("get-default-sink")});
}

// Sets the default sink for the scope and puts the earlier one back.
class DefaultSinkScope
{
public:
    explicit DefaultSinkScope(const QString &sink)
        : m_previous(defaultSink())
    {
        pactl({QStringLiteral("set-default-sink"), sink});
    }
    ~DefaultSinkScope() { pactl({QStringLiteral("set-default-sink"), m_previous}); }

private:
    QString m_previous;
};

// A module of the sound server for the scope.
class PulseModuleScope
{
public:
    explicit PulseModuleScope(const QStringList &args)
        : m_index(pactl(QStringList{QStringLiteral("load-module")} + args))
    {
    }
    ~PulseModuleScope() { unload(); }
    PulseModuleScope(const PulseModuleScope &) = delete;
    PulseModuleScope &operator=(const PulseModuleScope &) = delete;

    [[nodiscard]] bool loaded() const { return !m_index.isEmpty(); }
    // Takes the module out now, as a device unplugged.
    void unload()
    {
        if (!m_index.isEmpty())
            pactl({QStringLiteral("unload-module"), std::exchange(m_index, QString())});
    }

private:
    QString m_index;
};

// A capture device plugged in for the scope: a sine at hz (whole hertz), or with hz 0 a silent one.
// The sound-server fixture makes it, the same way on either kind of server.
class TestSourceScope
{
public:
    explicit TestSourceScope(QString name, int hz = 0)
        : m_name(std::move(name))
    {
        m_index = runFixture({QStringLiteral("source"), m_name, QString::number(hz)});
    }
    ~TestSourceScope() { unload(); }
    TestSourceScope(const TestSourceScope &) = delete;
    TestSourceScope &operator=(const TestSourceScope &) = delete;

    [[nodiscard]] bool loaded() const { return !m_index.isEmpty(); }
    // Takes the device out now, as unplugged.
    void unload()
    {
        if (!std::exchange(m_index, QString()).isEmpty())
            runFixture({QStringLiteral("remove-source"), m_name});
    }

private:
    static QString runFixture(QStringList args)
    {
        args.insert(1, qEnvironmentVariable("VEXO_TEST_PULSE_DIR"));
        QProcess process;
        process.start(QStringLiteral(VEXO_SOURCE_DIR "/tests/support/pulse_fixture.sh"), args);
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QString m_name;
    QString m_index;
};

inline QString defaultSource()
{
    return pactl({QStringLiteral("get-default-source")});
}

// Puts the default source back at the end of the scope.
class DefaultSourceRestore
{
public:
    DefaultSourceRestore()
        : m_previous(defaultSource())
    {
    }
    ~DefaultSourceRestore() { pactl({QStringLiteral("set-default-source"), m_previous}); }
    DefaultSourceRestore(const DefaultSourceRestore &) = delete;
    DefaultSourceRestore &operator=(const DefaultSourceRestore &) = delete;

private:
    QString m_previous;
};

inline std::vector<int16_t> samplesOf(const QByteArray &pcm)
{
    std::vector<int16_t> out(size_t(pcm.size() / 2));
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

inline double rms(const std::vector<int16_t> &s)
{
    double sum = 0;
    for (int v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

inline double zeroCrossingFrequency(const std::vector<int16_t> &s, int rate = 16000)
{
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            ++crossings;
    return s.empty() ? 0 : crossings * double(rate) / double(s.size());
}

} // namespace vexo::test
