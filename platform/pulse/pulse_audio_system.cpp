/*
 * Captures audio from a PulseAudio server and reports device changes. PulseAudioSystem hands out
 * one shared PulseCore, which owns the connection and its loop, and makes a new one when the old
 * is no longer ready. Streams keep their core alive, so an old connection lasts until its last
 * stream goes. For packets, the loop's thread wakes the reader, and the reading thread copies the
 * data out under the loop lock. Device events go from the core to DeviceWatchers, which outlives
 * connections, and on to the callbacks.
 */
#include "platform/pulse/pulse_audio_system.h"
#include "platform/pulse/pulse_loop.h"

#include <pulse/pulseaudio.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

// libpulse behind the AudioSystem interface: one main loop on a thread of its own per connection;
// every blocking call takes the loop lock and waits for its operation, so none may run on the
// loop's own thread.

namespace vexo::audio {

namespace {

constexpr int kFragmentMs = 80;

class PulseCore;

using LoopLock = PulseLoop::Lock;

struct SinkDetails
{
    // Stays false when the name is unknown, the request failed or the connection broke; the other
    // fields then mean nothing.
    bool found = false;
    pa_sample_spec spec{};
    QString monitorSource;
    QString description;
};

struct SourceDetails
{
    bool found = false;
    QString description;
    bool isMonitor = false;
};

// Who wants to hear of device changes. It belongs to the audio system, not to one connection, so
// watchers carry over when the server restarts and a new connection takes the old one's place.
class DeviceWatchers
{
public:
    using Callback = std::function<void()>;

    int add(bool playback, Callback callback)
    {
        std::lock_guard guard(m_mutex);
        // One counter numbers both lists, so an id is unique across them and remove() can erase
        // from both without knowing which holds it.
        const int id = ++m_nextId;
        (playback ? m_playback : m_input)[id] = std::move(callback);
        return id;
    }

    // Waits for a notify() under way, so once it returns the callback is neither running nor
    // called again.
    void remove(int id)
    {
        std::lock_guard guard(m_mutex);
        m_playback.erase(id);
        m_input.erase(id);
    }

    // Runs the callbacks on the loop's thread with m_mutex held. A callback must therefore not add
    // or drop a watcher, nor make a blocking call to the audio system, which would wait for the
    // very thread it is on; such work belongs on another thread.
    void notify(bool playback)
    {
        std::lock_guard guard(m_mutex);
        for (auto &[id, callback] : playback ? m_playback : m_input)
            callback();
    }

private:
    std::mutex m_mutex;
    int m_nextId = 0;
    std::map<int, Callback> m_playback;
    std::map<int, Callback> m_input;
};

// One connection to the server, with its loop. An object serves a single connect() and is
// replaced, not reconnected, when that fails or the server goes away later. The queries take the
// loop lock themselves; context() is for PulseStream, which uses it with the lock held.
class PulseCore : public std::enable_shared_from_this<PulseCore>
{
public:
    PulseCore(const QString &clientName, std::chrono::milliseconds packetBatch, std::shared_ptr<DeviceWatchers> watchers)
        : m_clientName(clientName.toUtf8())
        , m_packetBatch(packetBatch)
        , m_watchers(std::move(watchers))
    {
    }

    // Also cleans up after a connect() that stopped halfway, so that method can just return false.
    // The callbacks are cleared before the disconnect, which changes the state and would otherwise
    // call onContextState on an object being destroyed.
    ~PulseCore()
    {
        if (!m_loop)
            return;
        {
            LoopLock lock(*m_loop);
            if (m_context) {
                pa_context_set_state_callback(m_context, nullptr, nullptr);
                pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
                pa_context_disconnect(m_context);
                pa_context_unref(m_context);
                m_context = nullptr;
            }
        }
        m_loop->stop();
    }

    bool connect()
    {
        // The loop drains what the server sent once a batch; the reading threads wake with it.
        m_loop = std::make_unique<PulseLoop>(m_packetBatch);
        if (!m_loop->start())
            return false;
        LoopLock lock(*m_loop);
        m_context = pa_context_new(m_loop->api(), m_clientName.constData());
        if (!m_context)
            return false;
        // Set before connecting, so no state change goes unsignalled while the loop below waits.
        pa_context_set_state_callback(m_context, &PulseCore::onContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        // wait() gives up the lock while it sleeps, so the loop's thread can work on the
        // connection. The state is read again after each wake-up, since the signal does not say
        // what changed.
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return false;
            lock.wait();
        }
        pa_context_set_subscribe_callback(m_context, &PulseCore::onSubscribeEvent, this);
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                                 | PA_SUBSCRIPTION_MASK_SERVER);
        // Subscribing comes before the first server query, so a default that changes after that
        // query's answer raises an event. Neither request is waited for.
        if (pa_operation *op = pa_context_subscribe(m_context, mask, nullptr, nullptr))
            pa_operation_unref(op);
        if (pa_operation *op = pa_context_get_server_info(m_context, &PulseCore::onServerInfoCached, this))
            pa_operation_unref(op);
        return true;
    }

    [[nodiscard]] bool isReady()
    {
        LoopLock lock(*m_loop);
        return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    PulseLoop &loop() const { return *m_loop; }
    pa_context *context() const { return m_context; }

    // Waits for an operation with the loop lock held.
    static void wait(LoopLock &lock, pa_operation *op)
    {
        // A null operation means the request could not be sent; the caller's query keeps its
        // initial values, which read as not found or empty.
        if (!op)
            return;
        // A broken connection cancels the operation, which ends this loop as well. Callbacks may
        // signal more than once per request, so each wake-up checks the state again.
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            lock.wait();
        pa_operation_unref(op);
    }

    QString defaultSinkName()
    {
        LoopLock lock(*m_loop);
        return serverInfoLocked(lock).first;
    }

    QString defaultSourceName()
    {
        LoopLock lock(*m_loop);
        return serverInfoLocked(lock).second;
    }

    SinkDetails sinkDetails(const QString &name)
    {
        // The query lives in this stack frame; that works because wait() does not return while the
        // operation can still call back.
        struct Query
        {
            PulseCore *core;
            SinkDetails details;
        } query{this, {}};
        LoopLock lock(*m_loop);
        const QByteArray utf8 = name.toUtf8();
        wait(lock, pa_context_get_sink_info_by_name(
            m_context, utf8.constData(),
            [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
                auto *q = static_cast<Query *>(userdata);
                // libpulse calls once for the match with eol 0 and once more to close the list, or
                // just once with a negative eol when the name is unknown.
                if (eol == 0 && info) {
                    q->details.found = true;
                    q->details.spec = info->sample_spec;
                    q->details.monitorSource = QString::fromUtf8(info->monitor_source_name);
                    q->details.description = QString::fromUtf8(info->description ? info->description : "");
                }
                q->core->m_loop->signal();
            },
            &query));
        return query.details;
    }

    SourceDetails sourceDetails(const QString &name)
    {
        struct Query
        {
            PulseCore *core;
            SourceDetails details;
        } query{this, {}};
        LoopLock lock(*m_loop);
        const QByteArray utf8 = name.toUtf8();
        wait(lock, pa_context_get_source_info_by_name(
            m_context, utf8.constData(),
            [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
                auto *q = static_cast<Query *>(userdata);
                if (eol == 0 && info) {
                    q->details.found = true;
                    q->details.description = QString::fromUtf8(info->description ? info->description : "");
                    q->details.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
                }
                q->core->m_loop->signal();
            },
            &query));
        return query.details;
    }

    QList<InputDeviceInfo> sources(bool *ok)
    {
        struct Query
        {
            PulseCore *core;
            QList<InputDeviceInfo> list;
            bool done = false;
        } query{this, {}};
        LoopLock lock(*m_loop);
        wait(lock, pa_context_get_source_info_list(
            m_context,
            [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
                auto *q = static_cast<Query *>(userdata);
                // A positive eol closes the list and sets done; a negative one is a failure and
                // leaves it false, as does a request that was never sent or was cancelled. So done
                // tells a complete list, even an empty one, from a partial or missing one.
                if (eol != 0)
                    q->done = eol > 0;
                else if (info && info->monitor_of_sink == PA_INVALID_INDEX)
                    q->list.append({QString::fromUtf8(info->name),
                                    QString::fromUtf8(info->description ? info->description : "")});
                q->core->m_loop->signal();
            },
            &query));
        if (ok)
            *ok = query.done;
        return query.list;
    }

private:
    // The caller holds the lock and passes it in, because waiting must release it. Returns the
    // default sink first and the default source second, both empty when the request fails.
    std::pair<QString, QString> serverInfoLocked(LoopLock &lock)
    {
        struct Query
        {
            PulseCore *core;
            QString sink;
            QString source;
        } query{this, {}, {}};
        wait(lock, pa_context_get_server_info(
            m_context,
            [](pa_context *, const pa_server_info *info, void *userdata) {
                auto *q = static_cast<Query *>(userdata);
                if (info) {
                    q->sink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
                    q->source = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
                }
                q->core->m_loop->signal();
            },
            &query));
        return {query.sink, query.source};
    }

    void notify(bool playback) { m_watchers->notify(playback); }

    static void onContextState(pa_context *, void *userdata)
    {
        auto *core = static_cast<PulseCore *>(userdata);
        core->m_loop->signal();
    }

    // Server events carry no detail: the default sink is compared with the one seen last.
    static void onServerInfoCached(pa_context *, const pa_server_info *info, void *userdata)
    {
        auto *core = static_cast<PulseCore *>(userdata);
        if (!info)
            return;
        const QByteArray sink(info->default_sink_name ? info->default_sink_name : "");
        const QByteArray source(info->default_source_name ? info->default_source_name : "");
        // The first answer sets the base and notifies nobody. Later, when the sink goes from A to
        // B and the source stays, just the playback watchers are told.
        const bool sinkChanged = core->m_seenServerInfo && sink != core->m_lastDefaultSink;
        const bool sourceChanged = core->m_seenServerInfo && source != core->m_lastDefaultSource;
        core->m_seenServerInfo = true;
        core->m_lastDefaultSink = sink;
        core->m_lastDefaultSource = source;
        if (sinkChanged)
            core->notify(true);
        if (sourceChanged)
            core->notify(false);
    }

    // A server event asks for the defaults again, and onServerInfoCached decides whether they
    // changed. A removed sink is reported at once; an added one matters here just when it becomes
    // the default, which comes as a server event. Sources are reported when added or removed, not
    // when merely changed, as by a volume step. Monitors count too, since the source is not looked
    // up.
    static void onSubscribeEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t, void *userdata)
    {
        auto *core = static_cast<PulseCore *>(userdata);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            if (pa_operation *op = pa_context_get_server_info(context, &PulseCore::onServerInfoCached, core))
                pa_operation_unref(op);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            core->notify(true);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE) {
            core->notify(false);
        }
    }

    QByteArray m_clientName;
    std::chrono::milliseconds m_packetBatch;
    std::unique_ptr<PulseLoop> m_loop;
    pa_context *m_context = nullptr;
    std::shared_ptr<DeviceWatchers> m_watchers;
    // This flag and the two names below are touched on the loop's thread alone, so they need no
    // lock of their own.
    bool m_seenServerInfo = false;
    QByteArray m_lastDefaultSink;
    QByteArray m_lastDefaultSource;
};

// One recording stream. nextPacketSize(), readPacket() and waitForPacket() share m_pending and its
// flags without a lock, so they belong to a single reading thread; interruptWait() may come from
// another.
class PulseStream final : public PacketCaptureStream
{
public:
    PulseStream(std::shared_ptr<PulseCore> core, StreamFormat format, QString deviceId, QString deviceName)
        : m_core(std::move(core))
        , m_format(format)
        , m_deviceId(std::move(deviceId))
        , m_deviceName(std::move(deviceName))
    {
    }

    ~PulseStream() override
    {
        if (!m_stream)
            return;
        // Callbacks run under this lock, so once they are cleared none can reach the object. The
        // lock ends with this body, before the m_core member is released, which may destroy the
        // core and its loop.
        LoopLock lock(m_core->loop());
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }

    // Blocks until the server accepts or refuses the stream. reason must not be null; it is
    // written on failure. A stream that failed halfway is freed by the destructor.
    bool connect(QString *reason)
    {
        const QString &source = m_deviceId;
        pa_sample_spec spec{};
        spec.format = m_format.encoding == SampleEncoding::Float32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
        spec.rate = uint32_t(m_format.sampleRate);
        spec.channels = uint8_t(m_format.channels);
        if (!pa_sample_spec_valid(&spec)) {
            *reason = QStringLiteral("Unsupported stream format");
            return false;
        }
        LoopLock lock(m_core->loop());
        m_stream = pa_stream_new(m_core->context(), "capture", &spec, nullptr);
        if (!m_stream) {
            *reason = QStringLiteral("Stream unavailable");
            return false;
        }
        pa_stream_set_state_callback(
            m_stream,
            [](pa_stream *, void *self) {
                auto *stream = static_cast<PulseStream *>(self);
                // signal() wakes connect() while it waits for the stream to be ready;
                // packetArrived() wakes a reader asleep in waitForPacket(), so it learns at once
                // that the stream has failed.
                stream->m_core->loop().signal();
                stream->packetArrived();
            },
            this);
        // The reading thread sleeps until a fragment's worth is waiting instead of polling for it:
        // the server hands over data as its source renders, often in pieces far smaller than the
        // fragment, and waking the reader for each would cost several wake-ups per piece.
        pa_stream_set_read_callback(
            m_stream,
            [](pa_stream *, size_t readable, void *self) {
                auto *stream = static_cast<PulseStream *>(self);
                // Fewer bytes than this are not lost: they stay in libpulse's buffer until a later
                // wake-up or until the reader's wait times out.
                if (readable >= stream->m_wakeBytes)
                    stream->packetArrived();
            },
            this);
        // 80 ms packets: the mixer takes 20 ms steps and rides out bursts, and fewer, larger
        // packets wake the client's main loop, the reading thread and the window's event loop,
        // which each packet of a recording reaches, an eighth as often as 10 ms.
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // 80 ms of float stereo at 48000 Hz is 3840 frames of 8 bytes, so 30720 bytes; 16-bit mono
        // at 16000 Hz gives 2560.
        attr.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * PA_USEC_PER_MSEC, &spec));
        m_wakeBytes = attr.fragsize;
        const QByteArray sourceUtf8 = source.toUtf8();
        // DONT_MOVE ties the stream to its source, so deviceId() stays true; ADJUST_LATENCY lets
        // the server set the device's latency to suit the fragment size.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, sourceUtf8.constData(), &attr, flags) < 0) {
            *reason = QStringLiteral("Stream connect failed");
            return false;
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            // The smaller size wins: 30720 bytes asked for and 15360 granted wakes the reader at
            // 15360, while a larger grant keeps 30720. The loop lock held here keeps the read
            // callback from using m_wakeBytes meanwhile.
            if (state == PA_STREAM_READY) {
                // The server may have settled on another fragment size; wake for what it sends.
                if (const pa_buffer_attr *granted = pa_stream_get_buffer_attr(m_stream);
                    granted && granted->fragsize > 0 && granted->fragsize != uint32_t(-1))
                    m_wakeBytes = std::min<size_t>(m_wakeBytes, granted->fragsize);
                return true;
            }
            if (!PA_STREAM_IS_GOOD(state)) {
                *reason = QStringLiteral("Stream failed: ")
                    + QString::fromUtf8(pa_strerror(pa_context_errno(m_core->context())));
                return false;
            }
            lock.wait();
        }
    }

    StreamFormat format() const override { return m_format; }
    QString deviceName() const override { return m_deviceName; }
    QString deviceId() const override { return m_deviceId; }

    // Ok with bytes at 0 means nothing is waiting yet. Otherwise the data moves into m_pending,
    // and the same size is reported, without touching the stream again, until readPacket() takes
    // it.
    Status nextPacketSize(qsizetype &bytes) override
    {
        if (m_hasPending) {
            bytes = m_pending.size();
            return Status::Ok;
        }
        bytes = 0;
        LoopLock lock(m_core->loop());
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return Status::Failed;
        // Everything waiting becomes one packet, taken under one hold of the lock: the server's
        // pieces are a fraction of a fragment, and a hole reads as the zeros it stands for.
        const size_t readable = pa_stream_readable_size(m_stream);
        if (readable == 0 || readable == size_t(-1))
            return Status::Ok;
        m_pending.reserve(qsizetype(readable));
        // Stays true when the packet is made of holes alone; one piece of real data, even of
        // zeros, clears it.
        m_pendingSilent = true;
        for (;;) {
            const void *data = nullptr;
            size_t length = 0;
            if (pa_stream_peek(m_stream, &data, &length) < 0)
                return Status::Failed;
            // Length 0 is an empty buffer and must not be dropped; null data with a length is a
            // hole. Real bytes are copied before the drop, after which their pointer is no longer
            // valid.
            if (length == 0)
                break;
            if (data) {
                m_pending.append(static_cast<const char *>(data), qsizetype(length));
                m_pendingSilent = false;
            } else {
                m_pending.append(qsizetype(length), '\0');
            }
            pa_stream_drop(m_stream);
        }
        if (m_pending.isEmpty())
            return Status::Ok;
        m_hasPending = true;
        bytes = m_pending.size();
        return Status::Ok;
    }

    void waitForPacket(int timeoutMs) override
    {
        if (m_hasPending)
            return;
        // m_arrived remembers a wake-up that came before the wait, which then returns at once. It
        // is cleared on the way out, after a timeout too. Less than a fragment may be waiting
        // after a timeout, so nextPacketSize() is worth asking either way.
        std::unique_lock lock(m_arrivalMutex);
        m_arrival.wait_for(lock, std::chrono::milliseconds(qMax(0, timeoutMs)), [this] { return m_arrived; });
        m_arrived = false;
    }

    void interruptWait() override { packetArrived(); }

    // Works with or without a nextPacketSize() call before it. With nothing waiting it returns Ok
    // and an empty out.
    Status readPacket(QByteArray &out, bool &silent) override
    {
        if (!m_hasPending) {
            qsizetype bytes = 0;
            if (nextPacketSize(bytes) == Status::Failed)
                return Status::Failed;
        }
        out = std::exchange(m_pending, {});
        silent = m_pendingSilent;
        m_hasPending = false;
        return Status::Ok;
    }

private:
    // Data came in or the stream changed state (on the loop's thread, with its lock held), or
    // another thread wants the reader awake.
    void packetArrived()
    {
        {
            std::lock_guard lock(m_arrivalMutex);
            // Set under the mutex, so a reader that has just checked the flag and is about to
            // sleep cannot miss it.
            m_arrived = true;
        }
        m_arrival.notify_one();
    }

    std::shared_ptr<PulseCore> m_core;
    StreamFormat m_format;
    QString m_deviceId;
    QString m_deviceName;
    pa_stream *m_stream = nullptr;
    // Guards m_arrived only; never held while the main-loop lock is taken.
    std::mutex m_arrivalMutex;
    std::condition_variable m_arrival;
    bool m_arrived = false;
    // Readable bytes that wake the reader; set before the stream connects, read on the loop thread.
    size_t m_wakeBytes = 1;
    QByteArray m_pending;
    bool m_pendingSilent = false;
    bool m_hasPending = false;
};

// Deleting this handle removes the watcher. It shares DeviceWatchers, so it may outlive the audio
// system. It must not be deleted inside a callback, where notify() already holds the mutex that
// remove() takes.
class PulseSubscription final : public Subscription
{
public:
    PulseSubscription(std::shared_ptr<DeviceWatchers> watchers, int id)
        : m_watchers(std::move(watchers))
        , m_id(id)
    {
    }
    ~PulseSubscription() override { m_watchers->remove(m_id); }

private:
    std::shared_ptr<DeviceWatchers> m_watchers;
    int m_id;
};

class PulseAudioSystem final : public AudioSystem
{
public:
    PulseAudioSystem(QString clientName, std::chrono::milliseconds packetBatch)
        : m_clientName(std::move(clientName))
        , m_packetBatch(packetBatch)
    {
    }

    std::unique_ptr<PacketCaptureStream> openLoopback(QString *reason) override
    {
        QString ignored;
        QString &why = reason ? *reason : ignored;
        auto core = connection();
        if (!core) {
            why = QStringLiteral("No default playback device");
            return nullptr;
        }
        // What the default sink plays is recorded from its monitor source. The sink can vanish
        // between the two queries; details.found is then false and the call fails with the same
        // reason as without a server.
        const QString sink = core->defaultSinkName();
        const SinkDetails details = sink.isEmpty() ? SinkDetails{} : core->sinkDetails(sink);
        if (!details.found || details.monitorSource.isEmpty()) {
            why = QStringLiteral("No default playback device");
            return nullptr;
        }
        // The device's own mix format: float samples at the sink's rate and channel count.
        StreamFormat format{SampleEncoding::Float32, 32, int(details.spec.rate), int(details.spec.channels)};
        auto stream = std::make_unique<PulseStream>(core, format, details.monitorSource, details.description);
        if (!stream->connect(&why))
            return nullptr;
        return stream;
    }

    std::unique_ptr<PacketCaptureStream> openMicrophone(const QString &deviceId, int sampleRate, int channels,
                                                       QString *reason) override
    {
        QString ignored;
        QString &why = reason ? *reason : ignored;
        auto core = connection();
        // An empty deviceId stands for the server's default source. Without a connection source
        // stays empty, which skips the lookup on a null core, so no server, no default and an
        // unknown id all end in the one check below.
        const QString source = !core ? QString() : deviceId.isEmpty() ? core->defaultSourceName() : deviceId;
        const SourceDetails details = source.isEmpty() ? SourceDetails{} : core->sourceDetails(source);
        if (!details.found) {
            why = QStringLiteral("Capture endpoint unavailable");
            return nullptr;
        }
        StreamFormat format{SampleEncoding::Pcm16, 16, sampleRate, channels};
        auto stream = std::make_unique<PulseStream>(core, format, source, details.description);
        if (!stream->connect(&why))
            return nullptr;
        return stream;
    }

    QString defaultInputId() override
    {
        auto core = connection();
        if (!core)
            return {};
        const QString source = core->defaultSourceName();
        // A monitor is no microphone, even when the server made it the default.
        if (source.isEmpty() || core->sourceDetails(source).isMonitor)
            return {};
        return source;
    }

    QList<InputDeviceInfo> inputDevices(bool *ok) override
    {
        auto core = connection();
        if (!core) {
            if (ok)
                *ok = false;
            return {};
        }
        return core->sources(ok);
    }

    std::unique_ptr<Subscription> watchPlaybackDevices(std::function<void()> onChange) override
    {
        return watch(true, std::move(onChange));
    }

    std::unique_ptr<Subscription> watchInputDevices(std::function<void()> onChange) override
    {
        return watch(false, std::move(onChange));
    }

private:
    // Holds whether or not a server answers now: the next connection serves it as well.
    std::unique_ptr<Subscription> watch(bool playback, std::function<void()> onChange)
    {
        // The watcher is added before connecting, so the first events of a new connection already
        // find it.
        auto subscription = std::make_unique<PulseSubscription>(m_watchers, m_watchers->add(playback, std::move(onChange)));
        // Events only arrive on a live connection.
        (void)connection();
        return subscription;
    }

    // The live connection, reconnecting when the server went away.
    std::shared_ptr<PulseCore> connection()
    {
        // The mutex is held while connecting, so threads that call at the same time share one new
        // connection instead of opening several; the others wait for as long as that takes.
        std::lock_guard guard(m_mutex);
        if (m_core && m_core->isReady())
            return m_core;
        auto core = std::make_shared<PulseCore>(m_clientName, m_packetBatch, m_watchers);
        if (!core->connect()) {
            m_core.reset();
            return nullptr;
        }
        // The old core, if any, is destroyed here unless a stream or a running call still holds
        // it.
        m_core = core;
        return m_core;
    }

    QString m_clientName;
    std::chrono::milliseconds m_packetBatch;
    std::shared_ptr<DeviceWatchers> m_watchers = std::make_shared<DeviceWatchers>();
    std::mutex m_mutex;
    std::shared_ptr<PulseCore> m_core;
};

} // namespace

namespace pulse {

std::unique_ptr<AudioSystem> createAudioSystem(const QString &clientName, std::chrono::milliseconds packetBatch)
{
    return std::make_unique<PulseAudioSystem>(clientName, packetBatch);
}

} // namespace pulse

} // namespace vexo::audio
