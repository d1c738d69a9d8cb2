#pragma once

namespace vexo {

// Counts frames too quiet to transcribe: the flag rises after 16 frames at volume 5 or less
// (about 5 s of audio), louder frames below 12 in between neither count nor restart the count,
// and a frame of 12 or more clears it.
class LowVolumeAudioMonitor
{
public:
    static constexpr int minLowFrames = 16;
    static constexpr int lowVolumeMax = 5;
    static constexpr int recoverVolumeMin = 12;

    // Answers the flag after this frame.
    bool addVolume(int volume);
    void reset();
    [[nodiscard]] bool isLow() const { return m_isLow; }
    [[nodiscard]] int lowFrameCount() const { return m_lowFrameCount; }

private:
    int m_lowFrameCount = 0;
    bool m_isLow = false;
};

} // namespace vexo
