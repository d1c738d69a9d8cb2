/*
 * Writes transcript rows out as lines of text for tests, with notice rows starting with the word
 * notice and segment rows with the segment id.
 */
#pragma once

#include "services/recording/meeting_transcript_timeline_store.h"

#include <QStringList>

namespace vexo::test {

// Every field a transcript row draws, one line per row, so two row lists compare as text.
inline QStringList transcriptRowsText(const QList<TranscriptRow> &rows)
{
    QStringList lines;
    for (const TranscriptRow &row : rows) {
        if (const auto *notice = std::get_if<TranscriptFooterNotice>(&row)) {
            lines.append(QStringLiteral("notice|%1|%2|%3").arg(notice->text, notice->iconAsset).arg(notice->positive));
            continue;
        }
        const MeetingSegment &s = std::get<MeetingSegment>(row);
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6+%7|fixed=%8|mark=%9")
                         .arg(s.segmentId, s.speakerName.value_or(QStringLiteral("<none>")))
                         .arg(s.speakerUnresolved)
                         .arg(s.speakerAvatarInitial.value_or(QStringLiteral("<none>")), s.segmentStartTime, s.fixedText,
                              s.tmpText)
                         .arg(s.isComplete)
                         .arg(s.isMark));
    }
    return lines;
}

} // namespace vexo::test
