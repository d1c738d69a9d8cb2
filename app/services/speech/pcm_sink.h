#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace vexo {

// The sound device behind the streaming speech player: one buffered stream source at a time,
// fed with PCM16 LE, played once, told when its data has ended. Main thread only.
class PcmSink
{
public:
    virtual ~PcmSink() = default;

    // Opens a fresh source (replacing any earlier one); false with the reason when it cannot.
    virtual bool open(int sampleRate, int channels, QString *error) = 0;
    virtual bool append(const QByteArray &pcm, QString *error) = 0;
    // No more data will come; the voice ends once what it holds has been played.
    virtual bool markEnd(QString *error) = 0;
    virtual bool play(QString *error) = 0;
    // Silences and disposes the source at once; never reports its end.
    virtual void close() = 0;
    // Called once per played source, after all data marked as ended has been heard.
    virtual void setPlaybackEnded(std::function<void()> ended) = 0;
};

} // namespace vexo
