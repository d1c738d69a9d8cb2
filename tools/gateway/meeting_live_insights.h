#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace vexo::gateway {

// One transcript segment the stand-in has just finished.
struct MeetingLiveSegment
{
    QString segmentId;
    QString text;
    QString startText; // the segment's start in whole seconds, as its transcript events carry it
    qint64 startMs = 0;
    qint64 endMs = 0;
};

// One event the live meeting service sends: its name and its pdata.
struct MeetingLivePacket
{
    const char *event = nullptr;
    QJsonObject pdata;
};

// What the stand-in says about each finished segment while the client asked for it: the segment
// translated into the requested language ("BACK_MEETING_SEGMENT_TRANSLATE"), and interpretation
// blocks ("BACK_MEETING_REALTIME_INTERPRET") that gather a few segments each, sent again with the
// whole content every time a block grows. One per meeting; deterministic.
class MeetingLiveInsights
{
public:
    static constexpr int segmentsPerBlock = 3;

    // From "REQ_MEETING_TRANSLATE": on with a language (a missing one keeps the last), or off.
    void setTranslation(bool enabled, const QString &targetLanguage);
    // From "REQ_MEETING_REALTIME_INTERPRET".
    void setInterpretation(bool enabled) { m_interpret = enabled; }
    [[nodiscard]] bool translating() const { return !m_target.isEmpty(); }

    // A stand-in restarted during a live meeting of `segmentsSoFar` segments: its blocks number on
    // after those the earlier run sent (a block it had begun stays as it was sent).
    void continueAfter(int segmentsSoFar);

    // The packets to send, in order, once `segment` is complete.
    [[nodiscard]] QList<MeetingLivePacket> onSegment(const MeetingLiveSegment &segment);

    // The stand-in's translation of a transcript text into a language code.
    [[nodiscard]] static QString translate(const QString &targetLanguage, const QString &text);

private:
    QString m_target;
    QString m_lastTarget = QStringLiteral("en-US");
    bool m_interpret = false;
    int m_blockCount = 0;
    QStringList m_blockSegments;
    QStringList m_blockLines;
    qint64 m_blockStartMs = 0;
    QString m_blockStartText;
};

} // namespace vexo::gateway
