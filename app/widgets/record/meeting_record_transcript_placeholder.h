#pragma once

#include "services/recording/meeting_record_phase.h"

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace vexo {

// The placeholder's texts, by phase.
struct MeetingRecordTranscriptPlaceholderTexts
{
    QString preparing;
    QString preparingHint;
    QString connecting;
    QString listening;
    QString paused;

    [[nodiscard]] static MeetingRecordTranscriptPlaceholderTexts of(const QWidget *widget);
};

// What the transcript column shows before anything was said, for the phase: the ready tile in
// idle, a progress ring over the status while connecting, a hint while recording or paused.
struct MeetingRecordTranscriptPlaceholder
{
    // The main line for the phase (the title in idle; the status text, when any, while connecting).
    [[nodiscard]] static QString text(MeetingRecordPhase phase, const MeetingRecordTranscriptPlaceholderTexts &texts,
                                      const QString &statusText);
    // ringAngle turns the connecting ring, in degrees.
    static void paint(QPainter &p, const QWidget *widget, const QRect &rect, MeetingRecordPhase phase,
                      const MeetingRecordTranscriptPlaceholderTexts &texts, const QString &statusText, int ringAngle);
};

} // namespace vexo
