#pragma once

#include <QString>

#include <optional>

namespace vexo {

enum class MeetingRecordPhase
{
    idle,
    connecting,
    recording,
    paused,
};

// What replaces the whole record page while it is set.
enum class MeetingRecordBlockingKind
{
    finalizing,
    handoff,
    audioStartFailed,
    permissionDenied,
    localStartBlocked,
    localSavePaused,
};

// The page's own texts, by meaning; the screens turn them into the window's catalogue texts.
enum class MeetingRecordText
{
    none,
    checkingPoints,
    serviceTimeout,
    connectFailed,
    serviceError,
    audioStartFailed,
    networkError,
    pointsCheckFailed,
    resumeFailed,
    notRestored,
    markFailed,
    interpretQuotaExhausted,
    interpretToggleFailed,
};

// A text of the page, or the server's own words when it sent some.
struct MeetingRecordMessage
{
    MeetingRecordText text = MeetingRecordText::none;
    QString serverText;
    [[nodiscard]] bool isEmpty() const { return text == MeetingRecordText::none && serverText.isEmpty(); }
    friend bool operator==(const MeetingRecordMessage &, const MeetingRecordMessage &) = default;
};

enum class MeetingRecordStopChoice
{
    cancelled,
    endAndTranscribe,
    discard,
};

enum class MeetingPointsInsufficientVariant
{
    subscriptionRequired,
    creditsInsufficient,
};

enum class MeetingPointsInsufficientChoice
{
    cancelled,
    openPlans,
    openRecordingPack,
};

// How the window ends: the values of "meeting_exit".
struct MeetingRecordLeave
{
    int needSave = 0;
    bool openPaywall = false;
    bool openRecordingPack = false;
    friend bool operator==(const MeetingRecordLeave &, const MeetingRecordLeave &) = default;
};

[[nodiscard]] QString meetingRecordPhaseName(MeetingRecordPhase phase);

} // namespace vexo
