/*
 * Turns a stream of frame volumes into a latched flag; the count keeps rising past 16 until a loud
 * frame or reset().
 */
#include "services/recording/low_volume_audio_monitor.h"

namespace vexo {

bool LowVolumeAudioMonitor::addVolume(int volume)
{
    if (volume >= recoverVolumeMin) {
        reset();
        return false;
    }
    if (volume <= lowVolumeMax) {
        ++m_lowFrameCount;
        if (!m_isLow && m_lowFrameCount >= minLowFrames)
            m_isLow = true;
    }
    return m_isLow;
}

void LowVolumeAudioMonitor::reset()
{
    m_lowFrameCount = 0;
    m_isLow = false;
}

} // namespace vexo
