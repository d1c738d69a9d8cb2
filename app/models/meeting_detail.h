#pragma once

#include "models/meeting_detail_parts.h"
#include "models/meeting_template_note.h"

#include <QDateTime>
#include <QCborMap>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace vexo {

// Everything the detail page shows about one recorded meeting. Built from the content object
// of the meeting-detail answer (also when rebuilt from the disk cache); never written back.
struct MeetingDetail
{
    QString meetingId;
    QString title;
    QString meetingType;
    QString createdAt;
    qint64 totalDuration = 0; // ms
    qint64 summaryStatus = 0;
    QString status;
    std::optional<QString> translateLanguage;
    std::optional<QString> transcriptLanguage;
    QString ossUrl;
    QStringList attendees;
    MeetingMinutes minutes;
    MeetingInsight insight;
    MeetingKnowledge knowledge;
    QList<MeetingTranscriptSegment> segments;
    QList<MeetingRealtimeInterpretationBlock> realtimeInterpretBlocks;
    QMap<MeetingFeedbackTab, MeetingFeedbackStatus> feedback;
    QList<MeetingTemplateNote> templateNotes;
    std::optional<QString> counterparty;
    std::optional<QString> projectId;

    // Never fails: values of the wrong shape read as empty.
    [[nodiscard]] static MeetingDetail fromJson(const QCborMap &json);
    [[nodiscard]] static MeetingDetail fromJson(const json::WireValue &json);

    [[nodiscard]] MeetingDetail copyWithTemplateNotes(const QList<MeetingTemplateNote> &notes) const;
    [[nodiscard]] bool hasInFlightTemplateNotes() const;
    [[nodiscard]] std::chrono::milliseconds duration() const { return std::chrono::milliseconds(totalDuration); }
    [[nodiscard]] std::optional<QDateTime> createdDate() const;

    [[nodiscard]] bool operator==(const MeetingDetail &) const = default;
};

struct MeetingDetailResult
{
    std::optional<MeetingDetail> detail;
    std::optional<QString> errorMessage;
    bool isMissing = false; // answered successfully without a meeting id: the meeting is gone
};

} // namespace vexo
