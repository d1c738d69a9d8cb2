#pragma once

#include <QString>

namespace vexo {

// "UserId-" and decimal digits, the whole trimmed id, case-sensitive: a speaker the server has
// not identified yet.
[[nodiscard]] bool isMeetingPlaceholderSpeakerId(const QString &speakerId);
// A named speaker with a real id may be offered as a rename candidate.
[[nodiscard]] bool shouldTrackMeetingSpeakerInPool(const QString &speakerId, const QString &speakerName);

} // namespace vexo
