#pragma once

#include <QByteArray>
#include <QIODevice>

namespace vexo::rtc {

// What the output pulls the remote audio from while in a call: the bytes that arrived, in order,
// then silence for as long as nothing else came. The relay sends each answer in one burst;
// silence behind it keeps the output running, so the burst's end is played at once instead of
// waiting in the output's buffer for bytes that may never come. Holds at most maxBytes: past that,
// the oldest audio goes, so a backlog never grows the delay without bound. Open once made.
class RemoteAudioPlayout final : public QIODevice
{
public:
    explicit RemoteAudioPlayout(qsizetype maxBytes);

    void push(const QByteArray &pcm);
    void clear();
    [[nodiscard]] qsizetype queuedBytes() const { return m_data.size() - m_read; }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *out, qint64 max) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qsizetype m_maxBytes;
    QByteArray m_data;
    qsizetype m_read = 0;
};

} // namespace vexo::rtc
