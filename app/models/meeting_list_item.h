#pragma once

#include "common/wire_tree.h"

#include <QDateTime>
#include <QCborMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexo {

// One row of the recordings list, as the meeting-list answer delivers it.
struct MeetingListItem
{
    QString meetingId;
    QString userId;
    QString title;
    qint64 startTime = 0; // epoch ms
    qint64 endTime = 0; // epoch ms
    qint64 totalDuration = 0; // ms
    qint64 summaryStatus = 0; // 1 when the summary is complete
    QString createdAt;
    QString summary;
    QString status; // processing status word
    QStringList topicTags;
    QString classification;
    QString recordingDeviceType;

    // Never fails: a topicTags value of the wrong shape reads as no tags, so one odd row does
    // not lose the whole page.
    [[nodiscard]] static MeetingListItem fromJson(const QCborMap &json);
    [[nodiscard]] static MeetingListItem fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;

    struct Changes
    {
        std::optional<QString> createdAt;
        std::optional<QString> meetingId;
        std::optional<QString> status;
        std::optional<qint64> summaryStatus;
        std::optional<QString> title;
        std::optional<qint64> totalDuration;
        std::optional<QString> userId;
    };
    [[nodiscard]] MeetingListItem copyWith(const Changes &changes) const;

    [[nodiscard]] std::optional<QDateTime> createdDate() const;
    [[nodiscard]] QString normalizedRecordingDeviceType() const;
    [[nodiscard]] bool isDeviceRecordingDevice() const;
};

// True for the failure words "Failed", "Error", "UploadFailed", "TranscriptFailed",
// "MinutesFailed", compared exactly.
[[nodiscard]] bool isMeetingProcessingFailed(const std::optional<QString> &status);
// True for the in-progress words "Uploading", "Transcribing", "Analyzing", "Backfilling".
[[nodiscard]] bool isMeetingProcessingInProgress(const QString &status);

struct MeetingPage
{
    QList<MeetingListItem> items;
    qint64 pageId = 1;
    qint64 pageSize = 20;
    qint64 totalCount = 0;
    std::optional<QString> errorMessage;
};

} // namespace vexo
