#include "media_player/qt_audio_pcm_sink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>

namespace vexo {

// What the sink pulls from: the bytes appended so far, read once each.
class PcmPullBuffer : public QIODevice
{
public:
    void push(const QByteArray &pcm) { m_data.append(pcm); }
    [[nodiscard]] bool drained() const { return m_read >= m_data.size(); }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_read);
        std::copy_n(m_data.constData() + m_read, n, out);
        m_read += n;
        if (m_read > (1 << 20)) { // keep the buffer from growing with the whole reply
            m_data.remove(0, m_read);
            m_read = 0;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

QtAudioPcmSink::QtAudioPcmSink() = default;

QtAudioPcmSink::~QtAudioPcmSink()
{
    m_ended = {};
    close();
}

bool QtAudioPcmSink::open(int sampleRate, int channels, QString *error)
{
    close();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        *error = QStringLiteral("no audio output device");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels >= 2 ? 2 : 1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        *error = QStringLiteral("the audio output does not take 16-bit PCM at %1 Hz").arg(sampleRate);
        return false;
    }
    m_buffer = std::make_unique<PcmPullBuffer>();
    m_buffer->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(), [this] { onSinkState(); });
    m_dataEnded = false;
    m_playing = false;
    return true;
}

bool QtAudioPcmSink::append(const QByteArray &pcm, QString *error)
{
    if (!m_buffer) {
        *error = QStringLiteral("no open source");
        return false;
    }
    m_buffer->push(pcm);
    // A sink that ran dry before more arrived waits idle; the new bytes wake it.
    if (m_playing && m_sink->state() == QAudio::IdleState)
        m_sink->resume();
    return true;
}

bool QtAudioPcmSink::markEnd(QString *error)
{
    if (!m_sink) {
        *error = QStringLiteral("no open source");
        return false;
    }
    m_dataEnded = true;
    // The device still holds up to a buffer of sound when it asks for more and gets none; stopping
    // it then would cut that off. A buffer of silence behind the audio pushes all of it out first.
    const qsizetype held = m_sink->bufferSize() > 0 ? m_sink->bufferSize() : m_sink->format().bytesForDuration(500'000);
    m_buffer->push(QByteArray(held & ~qsizetype(1), '\0'));
    if (m_playing && m_sink->state() == QAudio::IdleState)
        m_sink->resume();
    onSinkState();
    return true;
}

bool QtAudioPcmSink::play(QString *error)
{
    if (!m_sink) {
        *error = QStringLiteral("no open source");
        return false;
    }
    m_sink->start(m_buffer.get());
    if (m_sink->error() != QAudio::NoError) {
        *error = QStringLiteral("audio output error %1").arg(int(m_sink->error()));
        return false;
    }
    m_playing = true;
    return true;
}

void QtAudioPcmSink::close()
{
    m_playing = false;
    if (m_sink) {
        m_sink->disconnect();
        m_sink->stop();
        // We may be inside the sink's own state signal.
        m_sink.release()->deleteLater();
    }
    m_buffer.reset();
}

void QtAudioPcmSink::setPlaybackEnded(std::function<void()> ended)
{
    m_ended = std::move(ended);
}

void QtAudioPcmSink::onSinkState()
{
    if (!m_playing || !m_dataEnded || !m_sink || !m_buffer->drained())
        return;
    const QAudio::State state = m_sink->state();
    if (state != QAudio::IdleState && state != QAudio::StoppedState)
        return;
    m_playing = false;
    if (m_ended)
        m_ended();
}

} // namespace vexo
