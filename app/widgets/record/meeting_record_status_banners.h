#pragma once

#include "services/meeting/meeting_disk_probe.h"
#include "services/recording/meeting_record_phase.h"
#include "services/recording/meeting_transcript_timeline_store.h"
#include "theme/vexo_colors.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

class S;

enum class MeetingRecordBannerActionKind { none, retry, openSettings };

// One status banner of the record page, in stack order.
struct MeetingRecordBannerSpec
{
    QString text;
    VexoTone tone = VexoTone::warning;
    QString icon;
    MeetingRecordBannerActionKind action = MeetingRecordBannerActionKind::none;
    bool operator==(const MeetingRecordBannerSpec &) const = default;
};

// What decides the banners, the transcript footer and the window title.
struct MeetingRecordSurfaceState
{
    QString micSwitchedBannerText;
    QString micInfoBannerText;
    bool systemAudioUnavailable = false;
    bool micUnavailable = false;
    bool lowInputVolume = false;
    MeetingLocalStorageAlert storageAlert = MeetingLocalStorageAlert::none;
    bool networkOffline = false;
    bool reconnectFailed = false;
    bool serviceUnavailable = false;
    bool asrDegraded = false;
    bool interpretDegraded = false;
    bool interpretEnabled = false;
    std::optional<TranscriptFooterNotice> transientFooterNotice;
    std::optional<MeetingRecordBlockingKind> blockingKind;
    MeetingRecordPhase phase = MeetingRecordPhase::idle;
};

// The banner stack, top to bottom: microphone switch or info, system audio, microphone, disk, and
// the live connection; each group shows at most one banner.
[[nodiscard]] QList<MeetingRecordBannerSpec> meetingRecordStatusBanners(const S &s, const MeetingRecordSurfaceState &state);
// The notice under the transcript: a transient one first, then the offline or service pause.
[[nodiscard]] std::optional<TranscriptFooterNotice> meetingResolveTranscriptFooter(const S &s,
                                                                                  const MeetingRecordSurfaceState &state);
// The recording window's title for the state.
[[nodiscard]] QString meetingResolveSubWindowTitle(const S &s, const MeetingRecordSurfaceState &state);

} // namespace vexo
