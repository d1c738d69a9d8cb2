/*
 * Decides from the text alone which speakers enter the pool: name and id must survive trimming,
 * and an id such as "UserId-12" is turned away.
 */
#include "services/meeting/meeting_speaker_pool.h"

#include <QRegularExpression>

namespace vexo {

bool isMeetingPlaceholderSpeakerId(const QString &speakerId)
{
    static const QRegularExpression pattern(QStringLiteral("^UserId-[0-9]+$"));
    return pattern.match(speakerId.trimmed()).hasMatch();
}

bool shouldTrackMeetingSpeakerInPool(const QString &speakerId, const QString &speakerName)
{
    const QString id = speakerId.trimmed();
    return !speakerName.trimmed().isEmpty() && !id.isEmpty() && !isMeetingPlaceholderSpeakerId(id);
}

} // namespace vexo
