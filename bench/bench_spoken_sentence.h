#pragma once

#include "services/recording/meeting_transcript_ws_update.h"

namespace vexo::bench {

// The sentence being spoken at the end of a meeting: each grow() adds a word, up to sixty, then it
// starts again.
class SpokenSentence
{
public:
    SpokenSentence()
    {
        m_packet.segmentId = QStringLiteral("spoken");
        m_packet.speakerName = QStringLiteral("王芳");
    }

    void grow(MeetingLiveTranscript &transcript)
    {
        if (++m_words > 60) {
            m_packet.tmpText.clear();
            m_words = 1;
        }
        m_packet.tmpText += QStringLiteral(" word%1").arg(m_words);
        MeetingTranscriptWsUpdate::applyAsr(m_packet, {}, transcript);
    }

private:
    BackMeetingAsrTextData m_packet;
    int m_words = 0;
};

} // namespace vexo::bench
