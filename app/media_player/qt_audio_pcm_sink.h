#pragma once

#include "services/speech/pcm_sink.h"

#include <memory>

class QAudioSink;

namespace vexo {

class PcmPullBuffer;

// The streaming speech output on the default sound device through QAudioSink, pulling from a
// growing buffer; the voice ends when the data was marked as ended and the sink ran dry. UI thread.
class QtAudioPcmSink : public PcmSink
{
public:
    QtAudioPcmSink();
    ~QtAudioPcmSink() override;

    bool open(int sampleRate, int channels, QString *error) override;
    bool append(const QByteArray &pcm, QString *error) override;
    bool markEnd(QString *error) override;
    bool play(QString *error) override;
    void close() override;
    void setPlaybackEnded(std::function<void()> ended) override;

private:
    void onSinkState();

    std::unique_ptr<PcmPullBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
    std::function<void()> m_ended;
    bool m_dataEnded = false;
    bool m_playing = false;
};

} // namespace vexo
