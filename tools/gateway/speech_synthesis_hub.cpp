/*
 * Answers text requests over websockets with a START flag, binary audio frames and a FINISH flag.
 * A socket goes from handleUpgrade through onNewSocket to onText, which validates the request
 * before speak produces and sends the audio. Speech comes from running espeak-ng, removing the WAV
 * header, resampling to 24 kHz and caching the result by text; a failure on that path falls back
 * to a computed tone. Synthesis runs synchronously inside the message handler, so a slow program
 * run holds up the thread. The fault switches are shared by all connections.
 */
#include "tools/gateway/speech_synthesis_hub.h"

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/socket_front.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace vexo::gateway {

namespace {

// Going through QJsonObject escapes whatever the values contain, such as quotes in an injected
// error message.
QString synthesisFrame(const char *event, const QJsonObject &pdata)
{
    const QJsonObject frame { { QStringLiteral("event"), QLatin1String(event) },
        { QStringLiteral("payload"), QJsonObject { { QStringLiteral("pdata"), pdata } } } };
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

QString flagFrame(const char *flag)
{
    return synthesisFrame("BACK_COMMON_TTS_FLAG", { { QStringLiteral("finishFlag"), QLatin1String(flag) } });
}

// The PATH is searched once, at first use, and the answer is kept for the life of the process. An
// empty string means the program was not found.
const QString &speechProgram()
{
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    return program;
}

// espeak-ng's English voice would spell Chinese out letter by letter.
QString voiceFor(const QString &text)
{
    // One Han character decides for the whole text: "OK 好" gets the Mandarin voice, and so does
    // Japanese containing kanji, while text in kana alone falls through to English.
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return QStringLiteral("cmn");
    }
    return QStringLiteral("en-us");
}

// Runs espeak-ng with the text on its standard input (never on a command line) and returns its WAV.
QByteArray speakWithProgram(const QString &text)
{
    // Blocks the caller: up to 5 seconds for the start, 15 for the run and 1 more after a kill.
    // Each failure returns an empty array.
    QProcess process;
    process.setProgram(speechProgram());
    process.setArguments({ QStringLiteral("--stdout"), QStringLiteral("-b"), QStringLiteral("1"), QStringLiteral("-v"), voiceFor(text),
        QStringLiteral("--stdin") });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(5000))
        return {};
    process.write(text.toUtf8());
    process.write("\n");
    // Marks the end of the input; without it the program would go on waiting for text until the
    // time limit below.
    process.closeWriteChannel();
    if (!process.waitForFinished(15000)) {
        process.kill();
        // Lets the killed process be collected before the QProcess object is destroyed.
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

SpeechSynthesisHub::SpeechSynthesisHub(GatewayServer &gateway)
    : QObject(&gateway)
    , m_gateway(gateway)
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("vexo-tts"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &SpeechSynthesisHub::onNewSocket);
}

// Disconnecting first keeps closeConnection() from changing the list while it is walked, and from
// scheduling a second deletion of a socket freed here.
SpeechSynthesisHub::~SpeechSynthesisHub()
{
    for (QWebSocket *socket : std::as_const(m_connections)) {
        socket->disconnect(this);
        socket->abort();
        std::unique_ptr<QWebSocket> owned(socket);
    }
}

bool SpeechSynthesisHub::hasSpeechProgram()
{
    return !speechProgram().isEmpty();
}

QByteArray SpeechSynthesisHub::pcmFromSpeechWav(const QByteArray &wav)
{
    // espeak-ng writes the plain 44-byte header; on a pipe its sizes are placeholders, so the
    // samples are simply everything after it.
    constexpr qsizetype headerBytes = 44;
    // The size test comes first because the fixed offsets read here and below lie within the 44
    // bytes. A file with extra chunks before "data" is rejected, not searched.
    if (wav.size() < headerBytes || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt " || wav.mid(36, 4) != "data")
        return {};
    const uchar *header = reinterpret_cast<const uchar *>(wav.constData());
    const auto format = qFromLittleEndian<quint16>(header + 20);
    const auto channels = qFromLittleEndian<quint16>(header + 22);
    const auto rate = int(qFromLittleEndian<quint32>(header + 24));
    const auto bits = qFromLittleEndian<quint16>(header + 34);
    if (format != 1 || channels != 1 || bits != 16 || rate < 8000 || rate > 192000)
        return {};
    // Clearing the lowest bit drops half a sample at the end: 1001 bytes after the header become
    // 1000.
    const QByteArray samples = wav.mid(headerBytes, (wav.size() - headerBytes) & ~qsizetype(1));
    if (rate == sampleRate)
        return samples;

    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext *resampler = nullptr;
    // swr_init() runs only if the options were accepted; a failure of either call leaves through
    // the same release.
    if (swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, sampleRate, &mono, AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0
        || swr_init(resampler) < 0) {
        swr_free(&resampler);
        return {};
    }
    const int inCount = int(samples.size() / 2);
    // Room for the whole conversion and what the filter still holds at the end.
    QByteArray out(qsizetype(swr_get_out_samples(resampler, inCount) + 64) * 2, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const uint8_t *>(samples.constData());
    auto *to = reinterpret_cast<uint8_t *>(out.data());
    const int capacity = int(out.size() / 2);
    // swr_convert() counts samples per channel, not bytes, hence the factor of 2 wherever its
    // result meets the byte buffer.
    int made = swr_convert(resampler, &to, capacity, &in, inCount);
    if (made >= 0) {
        uint8_t *rest = to + qsizetype(made) * 2;
        // Null input drains the samples the filter still delays. They go right behind the first
        // part and may use only the room that is left; skipping this would cut off the end of the
        // speech.
        const int flushed = swr_convert(resampler, &rest, capacity - made, nullptr, 0);
        made = flushed < 0 ? -1 : made + flushed;
    }
    swr_free(&resampler);
    if (made < 0)
        return {};
    // The buffer was sized by an upper estimate, so the unwritten and uninitialized tail has to
    // go.
    out.truncate(qsizetype(made) * 2);
    return out;
}

QByteArray SpeechSynthesisHub::pcmForText(const QString &text)
{
    if (!hasSpeechProgram())
        return toneForText(text);
    // espeak-ng says the same text the same way; tests compare what they heard with this.
    static QMutex mutex;
    static QHash<QString, QByteArray> spoken;
    {
        // The lock covers only the lookup and, later, the insert, so a running synthesis does not
        // block other callers. Two callers with the same new text may both run the program; the
        // later insert replaces the earlier.
        const QMutexLocker lock(&mutex);
        if (const auto it = spoken.constFind(text); it != spoken.cend())
            return *it;
    }
    QByteArray pcm = pcmFromSpeechWav(speakWithProgram(text));
    // The tone is returned without being cached, so the next call for this text tries the program
    // again.
    if (pcm.isEmpty())
        return toneForText(text);
    const QMutexLocker lock(&mutex);
    spoken.insert(text, pcm);
    return pcm;
}

// Each UTF-16 unit becomes 960 samples of a sine, 40 ms at 24 kHz. The pitch lies between 220 and
// 680 Hz: "A" is 65, 65 % 24 is 17, and 220 + 17 * 20 gives 560 Hz. The phase restarts with every
// character.
QByteArray SpeechSynthesisHub::toneForText(const QString &text)
{
    QByteArray pcm;
    pcm.reserve(text.size() * bytesPerCharacter);
    for (const QChar c : text) {
        const double frequency = 220.0 + (c.unicode() % 24) * 20.0;
        for (qsizetype i = 0; i < bytesPerCharacter / 2; ++i) {
            const auto sample = qint16(std::lround(6000 * std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate)));
            // Low byte first, as the PCM16 little-endian format requires on any host.
            pcm.append(char(sample & 0xff));
            pcm.append(char((sample >> 8) & 0xff));
        }
    }
    return pcm;
}

void SpeechSynthesisHub::handleUpgrade(const UpgradeRequest &request, QTcpSocket *socket)
{
    // Refused attempts count as well, whereas the target and device header are recorded only once
    // a session was found.
    ++m_handshakes;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!sessionUser(m_gateway, request)) {
        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    m_targets.append(request.target);
    m_deviceHeaders.append(request.header("x-device-id"));
    // The websocket server reads the still unread handshake itself and owns the socket from here.
    socket->disconnect();
    m_server->handleConnection(socket);
    // Wakes the websocket server for handshake bytes that arrived before it took the socket.
    emit socket->readyRead();
}

void SpeechSynthesisHub::onNewSocket()
{
    while (m_server->hasPendingConnections()) {
        QWebSocket *socket = m_server->nextPendingConnection();
        m_connections.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { closeConnection(socket); });
    }
}

void SpeechSynthesisHub::onText(QWebSocket *socket, const QString &text)
{
    m_rawLog.append(text);
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = frame.value(QStringLiteral("event")).toString();
    const QJsonObject pdata = frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("pdata")).toObject();
    if (event == QLatin1String("REQ_HEARTBEAT")) {
        socket->sendTextMessage(synthesisFrame("BACK_HEARTBEAT", {}));
        return;
    }
    const QString words = pdata.value(QStringLiteral("text")).toString();
    // isEnd must be the JSON number 1, since toInt() turns "1" or true into 0. platform must be a
    // number, but its value is not used. Unknown events and unparsable text end here too.
    if (event != QLatin1String("REQ_TTS_TEXT") || words.trimmed().isEmpty() || pdata.value(QStringLiteral("isEnd")).toInt() != 1
        || !pdata.value(QStringLiteral("platform")).isDouble()) {
        socket->sendTextMessage(synthesisFrame("BACK_ERROR", { { QStringLiteral("errorMessage"), QStringLiteral("bad request") } }));
        return;
    }
    // Checked after validation, so a malformed request gets "bad request" even while an error is
    // injected.
    if (!m_requestError.isEmpty()) {
        socket->sendTextMessage(synthesisFrame("BACK_ERROR", { { QStringLiteral("errorMessage"), m_requestError } }));
        return;
    }
    speak(socket, words);
}

void SpeechSynthesisHub::speak(QWebSocket *socket, const QString &text)
{
    socket->sendTextMessage(flagFrame("START"));
    if (!m_silent) {
        const QByteArray pcm = m_toneOnly ? toneForText(text) : pcmForText(text);
        // Taken after the audio is ready, so synthesis time is not part of it. A silent answer
        // leaves the previous value in place.
        m_firstAudioSentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        // The last frame carries the rest: five tone characters are 9600 bytes, sent as 3001,
        // 3001, 3001 and 597. As 3001 is odd, a sample can be split between two frames.
        for (qsizetype at = 0; at < pcm.size(); at += frameBytes)
            socket->sendBinaryMessage(pcm.mid(at, frameBytes));
    }
    if (m_holdFinish) {
        // One entry is added per request, so two held requests on a socket are released as two
        // FINISH flags.
        m_heldFinish.append(socket);
        return;
    }
    socket->sendTextMessage(flagFrame("FINISH"));
}

void SpeechSynthesisHub::setHoldFinish(bool hold)
{
    m_holdFinish = hold;
    if (hold)
        return;
    // Emptying the list first means a second release sends nothing twice.
    for (QWebSocket *socket : std::exchange(m_heldFinish, {})) {
        if (m_connections.contains(socket))
            socket->sendTextMessage(flagFrame("FINISH"));
    }
}

void SpeechSynthesisHub::closeAll()
{
    // Closing can lead to closeConnection(), which edits m_connections, so the loop walks a copy.
    const QList<QWebSocket *> open = m_connections;
    for (QWebSocket *socket : open)
        socket->close(); // a clean close; the socket leaves the list once it is closed
}

void SpeechSynthesisHub::closeConnection(QWebSocket *socket)
{
    if (!m_connections.removeOne(socket))
        return;
    // Drops the socket's waiting FINISH flags, so no pointer to it outlives its deletion.
    m_heldFinish.removeAll(socket);
    socket->disconnect(this);
    socket->deleteLater(); // it may be inside its own signal
}

} // namespace vexo::gateway
