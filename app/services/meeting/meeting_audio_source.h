#pragma once

#include "models/meeting_service_records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QTemporaryDir;

namespace vexo {

class HttpManager;
class MeetingService;

// Where the player reads a recording from. The player reads and seeks through ranged requests; a
// store that answers a ranged request with the whole object (200, not 206) would have it read the
// file's start where it asked for a later part, so such a recording is first copied whole into a
// local file, which is played instead. The copies go when this does. UI thread.
class MeetingAudioSource : public std::enable_shared_from_this<MeetingAudioSource>
{
public:
    explicit MeetingAudioSource(HttpManager &http);
    ~MeetingAudioSource();

    // The address to play `url` from: url itself when the store answers ranges, else the local
    // copy's file address; none when the copy could not be made. Keeps itself alive while it runs.
    QCoro::Task<std::optional<QString>> playable(QString url);

private:
    HttpManager &m_http;
    std::unique_ptr<QTemporaryDir> m_copies;
    int m_copied = 0;
};

// The recording's signed address from the service, then the address the player reads it from; no
// address when either step fails (the service's message kept).
QCoro::Task<AudioUrlResult> playableRecordingAddress(std::shared_ptr<MeetingService> service,
                                                     std::shared_ptr<MeetingAudioSource> source, QString recordingPathOrUrl);

} // namespace vexo
