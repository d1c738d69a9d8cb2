#pragma once

#include "common/wire_tree.h"
#include "models/meeting_detail_parts.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// One speaker the user can assign to transcript sentences. Every field is trimmed text, never absent.
struct MeetingSpeakerCandidate
{
    QString speakerId;
    QString speakerName;
    QString speakerAvatar;
    QString kind; // "CURRENT_USER", "CUSTOM_IN_RECORDING", or a speaker the server recognised

    [[nodiscard]] static MeetingSpeakerCandidate fromJson(const json::WireValue &json);
    bool operator==(const MeetingSpeakerCandidate &) const = default;
};

// What a share link may hold.
enum class MeetingShareModule { recording, transcript, realtimeInterpretation, detailedSummary, aiInsight, translate };
[[nodiscard]] QString wireWord(MeetingShareModule module);

// The status word of the feedback answer, exact and case-sensitive after trimming; none otherwise.
[[nodiscard]] std::optional<MeetingFeedbackStatus> tryParseMeetingFeedbackStatus(const QString &word);

// A meeting call that answers nothing but success or its failure text.
struct MeetingActionResult
{
    std::optional<QString> resMessage;

    [[nodiscard]] bool isSuccess() const { return !resMessage; }
    [[nodiscard]] static MeetingActionResult success() { return {}; }
    [[nodiscard]] static MeetingActionResult failure(QString message) { return {std::move(message)}; }
};

struct MeetingShareResult
{
    std::optional<QString> shareUrl;
    std::optional<QString> resMessage;

    [[nodiscard]] bool isSuccess() const { return !resMessage && shareUrl && !shareUrl->trimmed().isEmpty(); }
};

struct MeetingFeedbackResult
{
    std::optional<MeetingFeedbackStatus> status;
    std::optional<QString> resMessage;

    [[nodiscard]] bool isSuccess() const { return !resMessage; }
};

struct MeetingSpeakerListResult
{
    QList<MeetingSpeakerCandidate> speakers; // empty on failure
    std::optional<QString> resMessage;

    [[nodiscard]] bool isSuccess() const { return !resMessage; }
};

struct MeetingSpeakerCandidateResult
{
    std::optional<MeetingSpeakerCandidate> resContent;
    std::optional<QString> resMessage;

    [[nodiscard]] bool isSuccess() const { return resContent.has_value(); }
};

struct AudioUrlResult
{
    std::optional<QString> url;
    std::optional<QString> resMessage;

    [[nodiscard]] bool isSuccess() const { return !resMessage; }
};

} // namespace vexo
