#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class AudioRecorderService;

// One spoken take (the memory import's, the voiceprint's): the microphone's 16 kHz mono PCM, held in
// memory up to its cap (five minutes unless told). The take stops itself at the cap and always stops the capture when it goes, so a page
// that closes mid-take never leaves the microphone open. UI thread only.
class MemoryVoiceTake
{
public:
    static constexpr qint64 kBytesPerSecond = 32000;
    static constexpr qint64 kMaxBytes = kBytesPerSecond * 300;

    // Appends one base64 frame, up to the cap; false once the cap is reached. A frame that does not
    // decode is skipped.
    static bool appendCapped(QByteArray &pcm, const QString &base64Frame, qint64 cap = kMaxBytes);

    explicit MemoryVoiceTake(std::shared_ptr<AudioRecorderService> recorder, qint64 capBytes = kMaxBytes);
    ~MemoryVoiceTake();
    MemoryVoiceTake(const MemoryVoiceTake &) = delete;
    MemoryVoiceTake &operator=(const MemoryVoiceTake &) = delete;

    // Microphone only. onFull runs (on a later turn of the event loop) once the take reached its cap.
    QCoro::Task<bool> start(std::function<void()> onFull);
    QCoro::Task<> stop();
    [[nodiscard]] bool isCapturing() const { return m_capturing; }
    [[nodiscard]] const QByteArray &pcm() const { return m_pcm; }

private:
    std::shared_ptr<AudioRecorderService> m_recorder;
    qint64 m_cap;
    QByteArray m_pcm;
    bool m_capturing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vexo
