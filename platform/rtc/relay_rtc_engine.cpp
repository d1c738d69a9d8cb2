/*
 * Carries a call over one websocket: text messages report the state of the join, and binary
 * messages carry raw audio both ways. Joining only starts the connection; the relay's "joined"
 * message completes it, and until then the microphone cannot be published. Incoming audio goes
 * into a playout buffer from which the output pulls, while microphone chunks are posted from the
 * capture thread to the engine's thread and sent there. A generation counter, advanced on each
 * join and leave, lets late callbacks recognise that their connection is no longer the current
 * one.
 */
#include "platform/rtc/relay_rtc_engine.h"

#include "platform/audio/microphone_capture.h"
#include "platform/engine/plugin_library.h"
#include "platform/rtc/remote_audio_playout.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtDebug>

namespace vexo::rtc {

namespace {

// Mono PCM16 takes two bytes per sample, so 24000 * 2 = 48000 bytes.
constexpr int kRemoteBytesPerSecond = RelayRtcEngine::remoteSampleRate * 2;

} // namespace

RelayRtcEngine::RelayRtcEngine(QUrl relayBase, AudioSystemFactory factory, QObject *parent)
    : QObject(parent)
    , m_relayBase(std::move(relayBase))
    , m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [] { return audio::createPulseAudioSystem(QStringLiteral("Vexo RTC microphone")); };
}

RelayRtcEngine::~RelayRtcEngine()
{
    destroyEngine();
}

void RelayRtcEngine::initEngine()
{
    m_initialised = true;
    qInfo("[RelayRtc] engine ready");
}

void RelayRtcEngine::destroyEngine()
{
    leaveChannel();
    m_initialised = false;
}

int RelayRtcEngine::joinChannel(const RtcJoinParams &params)
{
    if (!m_initialised || m_relayBase.isEmpty() || params.channelId.isEmpty() || params.token.isEmpty())
        return -1;
    // Comes after the checks, so a join rejected for its parameters leaves a running call
    // untouched.
    leaveChannel();
    QUrl url;
    // Only an https base gives an encrypted socket; any other scheme becomes ws. Of the base URL
    // just scheme, host and port are used, and a path in it is dropped.
    url.setScheme(m_relayBase.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(m_relayBase.host());
    if (m_relayBase.port() != -1)
        url.setPort(m_relayBase.port());
    url.setPath(QStringLiteral("/rtc/relay"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("channelId"), params.channelId);
    query.addQueryItem(QStringLiteral("userId"), params.userId);
    query.addQueryItem(QStringLiteral("token"), params.token);
    url.setQuery(query);
    m_channelId = params.channelId;
    m_userId = params.userId;
    m_joined = false;
    const quint64 generation = ++m_generation;
    m_socket = std::make_unique<QWebSocket>();
    QWebSocket *socket = m_socket.get();
    connect(socket, &QWebSocket::textMessageReceived, this, &RelayRtcEngine::onText);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &RelayRtcEngine::onRemoteAudio);
    connect(socket, &QWebSocket::disconnected, this, [this, generation] {
        if (generation == m_generation)
            onSocketGone();
    });
    qInfo().noquote() << QStringLiteral("[RelayRtc] join channel=") + params.channelId;
    socket->open(url);
    // Zero means the connection was started; the outcome arrives later through joinResult or
    // error.
    return 0;
}

void RelayRtcEngine::onText(const QString &text)
{
    // Text that is not a JSON object yields an empty type and is ignored.
    const QJsonObject event = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("joined")) {
        m_joined = true;
        if (m_events.joinResult)
            m_events.joinResult(0, m_channelId, m_userId, 0);
    } else if (type == QLatin1String("error")) {
        if (m_events.error)
            m_events.error(event.value(QStringLiteral("code")).toInt(), event.value(QStringLiteral("message")).toString());
    }
}

void RelayRtcEngine::onRemoteAudio(const QByteArray &pcm)
{
    if (!m_subscribed || pcm.isEmpty())
        return;
    if (!m_playout) {
        // A pushed stream plays only once its buffer is full, so a burst shorter than the buffer
        // would wait there; the output pulls instead, silence filling the gaps.
        m_playout = std::make_unique<RemoteAudioPlayout>(5 * kRemoteBytesPerSecond);
        if (auto open = reinterpret_cast<media_plugin::OpenPullOutput>(
                plugin_library::resolve(media_plugin::kLibrary, media_plugin::kOpenPullOutputEntry)))
            m_sink.reset(open(m_playout.get(), remoteSampleRate, 1, kRemoteBytesPerSecond / 5));
    }
    m_playout->push(pcm);
    // Counts bytes handed to the playout buffer, whether or not an output could be opened.
    m_remoteBytes += pcm.size();
}

void RelayRtcEngine::onSocketGone()
{
    // Both states are read before the reset below, since they decide whether this is reported as a
    // lost connection or a refused join. The socket is given up before the events fire, so a
    // handler already sees isInCall() as false and may join again.
    const bool wasJoined = m_joined;
    const bool wasJoining = m_socket && !m_joined;
    stopMicrophone();
    m_socket.release()->deleteLater(); // inside its own signal
    m_joined = false;
    if (wasJoined) {
        qInfo("[RelayRtc] connection lost");
        if (m_events.connectionLost)
            m_events.connectionLost();
    } else if (wasJoining && m_events.error) {
        m_events.error(-2, QStringLiteral("relay refused the join"));
    }
}

int RelayRtcEngine::leaveChannel()
{
    stopMicrophone();
    // The output pulls from m_playout through a raw pointer, so it has to go first.
    m_sink.reset();
    m_playout.reset();
    closeSocket();
    return 0;
}

void RelayRtcEngine::closeSocket()
{
    ++m_generation;
    m_joined = false;
    if (!m_socket)
        return;
    // Cutting the connections to the engine first keeps a deliberate close from being reported as
    // a lost connection. The socket then outlives its owner until the close completes and deletes
    // itself.
    m_socket->disconnect(this);
    QWebSocket *closing = m_socket.release();
    connect(closing, &QWebSocket::disconnected, closing, &QObject::deleteLater);
    closing->close();
}

int RelayRtcEngine::publishLocalAudio(bool enabled)
{
    if (!enabled) {
        stopMicrophone();
        return 0;
    }
    if (!m_socket || !m_joined)
        return -1;
    startMicrophone();
    // Zero says that capture was started; a device that fails to open is only logged by onOpened.
    return m_microphone ? 0 : -1;
}

int RelayRtcEngine::subscribeRemoteAudio(bool subscribe)
{
    m_subscribed = subscribe;
    // Drops what is still buffered so that it does not play on; the output itself stays open for a
    // later subscribe.
    if (!subscribe && m_playout)
        m_playout->clear();
    return 0;
}

void RelayRtcEngine::startMicrophone()
{
    if (m_microphone)
        return;
    auto capture = std::make_unique<audio::MicrophoneCapture>(std::shared_ptr<audio::AudioSystem>(m_factory()), QString(), micSampleRate, 1);
    QPointer<RelayRtcEngine> self(this);
    const quint64 generation = m_generation;
    audio::MicrophoneCapture::Callbacks callbacks;
    callbacks.onOpened = [](const QString &why) {
        if (!why.isEmpty())
            qWarning().noquote() << QStringLiteral("[RelayRtc] microphone: ") + why;
    };
    // The capture thread only posts; the socket is touched on this thread.
    callbacks.onChunk = [self, generation](const QByteArray &chunk, bool) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, chunk] {
                // A chunk may still be queued when the call ends or the microphone stops, so it is
                // dropped unless the same connection and a microphone are still there. Queued
                // delivery also means that no chunk is looked at before m_microphone is set below.
                if (!self || generation != self->m_generation || !self->m_socket || !self->m_microphone)
                    return;
                self->m_micBytesSent += chunk.size();
                self->m_socket->sendBinaryMessage(chunk);
            },
            Qt::QueuedConnection);
    };
    capture->start(std::move(callbacks));
    m_microphone = std::move(capture);
    qInfo("[RelayRtc] microphone published");
}

void RelayRtcEngine::stopMicrophone()
{
    if (!m_microphone)
        return;
    m_microphone->stop();
    m_microphone.reset();
}

} // namespace vexo::rtc
