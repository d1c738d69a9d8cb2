/*
 * Derives what the record page shows about trouble from one state snapshot: the banner stack, the
 * notice under the transcript and the window title. The functions keep nothing between calls, so
 * equal state and language give equal results. In each, the order of the tests is the priority: an
 * earlier match hides the later ones of its group.
 */
#include "widgets/record/meeting_record_status_banners.h"

#include "generated/l10n.h"

namespace vexo {

QList<MeetingRecordBannerSpec> meetingRecordStatusBanners(const S &s, const MeetingRecordSurfaceState &state)
{
    using Action = MeetingRecordBannerActionKind;
    QList<MeetingRecordBannerSpec> banners;
    // Both texts share one banner: the info text is used only while the switch text is empty.
    const QString micText = state.micSwitchedBannerText.isEmpty() ? state.micInfoBannerText : state.micSwitchedBannerText;
    if (!micText.isEmpty()) {
        const bool info = !state.micInfoBannerText.isEmpty();
        banners.append({micText, info ? VexoTone::success : VexoTone::warning, info ? QStringLiteral("check") : QStringLiteral("mic"),
                        Action::none});
    }
    if (state.systemAudioUnavailable)
        banners.append({s.meetingSystemAudioUnavailableBanner(), VexoTone::warning, QStringLiteral("speak-mute"), Action::openSettings});
    // A low level means little once the microphone is gone, so the volume banner yields to this
    // one.
    if (state.micUnavailable)
        banners.append({s.meetingMicUnavailableBanner(), VexoTone::warning, QStringLiteral("mic"), Action::none});
    else if (state.lowInputVolume)
        banners.append({s.meetingLowVolumeBanner(), VexoTone::warning, QStringLiteral("mic"), Action::none});
    if (state.storageAlert == MeetingLocalStorageAlert::warning)
        banners.append({s.meetingStorageWarningBanner(), VexoTone::warning, QStringLiteral("warning"), Action::none});
    else if (state.storageAlert == MeetingLocalStorageAlert::unknown)
        banners.append({s.meetingStorageUnknownBanner(), VexoTone::warning, QStringLiteral("warning"), Action::none});
    const QString wifiOff = QStringLiteral("wifi-off");
    // One cause at a time, the widest first: with networkOffline and asrDegraded both set, only
    // the offline banner appears, with its retry. A degraded interpretation comes last and counts
    // only while interpretation is on.
    if (state.networkOffline && state.reconnectFailed)
        banners.append({s.meetingRealtimeRetryFailedBanner(), VexoTone::warning, wifiOff, Action::retry});
    else if (state.networkOffline)
        banners.append({s.meetingNetworkDisconnectedBanner(), VexoTone::warning, wifiOff, Action::retry});
    else if (state.serviceUnavailable)
        banners.append({s.meetingRealtimeServiceUnavailableBanner(), VexoTone::warning, wifiOff, Action::retry});
    else if (state.asrDegraded)
        banners.append({s.meetingRealtimeServiceUnavailableBanner(), VexoTone::warning, wifiOff, Action::none});
    else if (state.interpretDegraded && state.interpretEnabled)
        banners.append({s.meetingRealtimeServiceUnavailableBanner(), VexoTone::warning, QStringLiteral("warning"), Action::none});
    return banners;
}

std::optional<TranscriptFooterNotice> meetingResolveTranscriptFooter(const S &s, const MeetingRecordSurfaceState &state)
{
    if (state.transientFooterNotice)
        return state.transientFooterNotice;
    const QString info = QStringLiteral("assets/icons/vexo/info.svg");
    if (state.networkOffline)
        return TranscriptFooterNotice{s.meetingRealtimeTranscriptPaused(), info, false};
    // interpretDegraded is not tested here: alone it can raise a banner, but the transcript gets
    // no pause notice.
    if (state.serviceUnavailable || state.asrDegraded)
        return TranscriptFooterNotice{s.meetingRealtimeTranscriptPausedService(), info, false};
    return std::nullopt;
}

QString meetingResolveSubWindowTitle(const S &s, const MeetingRecordSurfaceState &state)
{
    // An empty blockingKind equals neither value, so an unblocked state falls through to the
    // phase. Blocking goes first: a paused recording being finalized shows the handoff title.
    if (state.blockingKind == MeetingRecordBlockingKind::handoff || state.blockingKind == MeetingRecordBlockingKind::finalizing)
        return s.meetingHandoffTitle();
    if (state.phase == MeetingRecordPhase::paused)
        return s.translationPaused();
    return s.meetingRecordingTitle();
}

} // namespace vexo
