/*
 * Converts a recordings list row to and from its keyed form and answers questions about its date,
 * device and processing state. Both fromJson overloads run one template, so a CBOR map and a wire
 * tree are read by the same rules. toJson writes the same thirteen keys that the reader looks up,
 * so a key renamed on one side must be renamed on the other or the field is lost in a round trip.
 * The status functions take the bare word and need no item.
 */
#include "models/meeting_list_item.h"

#include "common/json_date_time.h"
#include "common/json_read.h"
#include "common/json_text_form.h"

namespace vexo {

using namespace json;

namespace {

template<typename Value>
QStringList readTopicTags(const Value &value)
{
    QStringList tags;
    for (const auto &element : arrayOrEmpty(value)) {
        // A null element's text form is "null", kept like any other tag text.
        QString tag = textForm(element).trimmed();
        // Tags that are blank after trimming are dropped, while order and duplicates stay: " work
        // ", "" and "work" give "work" twice.
        if (!tag.isEmpty())
            tags.append(std::move(tag));
    }
    return tags;
}

template<typename Object>
MeetingListItem readMeetingListItem(const Object &json)
{
    MeetingListItem item;
    item.meetingId = textOrEmpty(json.value(QLatin1String("meetingId")));
    item.userId = textOrEmpty(json.value(QLatin1String("userId")));
    item.title = textOrEmpty(json.value(QLatin1String("title")));
    item.startTime = truncatedInteger(json.value(QLatin1String("startTime")));
    item.endTime = truncatedInteger(json.value(QLatin1String("endTime")));
    item.totalDuration = truncatedInteger(json.value(QLatin1String("totalDuration")));
    item.summaryStatus = truncatedInteger(json.value(QLatin1String("summaryStatus")));
    item.createdAt = textOrEmpty(json.value(QLatin1String("createdAt")));
    item.summary = textOrEmpty(json.value(QLatin1String("summary")));
    item.status = textOrEmpty(json.value(QLatin1String("status")));
    item.topicTags = readTopicTags(json.value(QLatin1String("topicTags")));
    item.classification = textOrEmpty(json.value(QLatin1String("classification")));
    item.recordingDeviceType = textOrEmpty(json.value(QLatin1String("recordingDeviceType")));
    return item;
}

} // namespace

MeetingListItem MeetingListItem::fromJson(const QCborMap &json)
{
    return readMeetingListItem(json);
}

MeetingListItem MeetingListItem::fromJson(const json::WireValue &json)
{
    return readMeetingListItem(json);
}

QCborMap MeetingListItem::toJson() const
{
    return QCborMap {
        { QStringLiteral("meetingId"), meetingId },
        { QStringLiteral("userId"), userId },
        { QStringLiteral("title"), title },
        { QStringLiteral("startTime"), startTime },
        { QStringLiteral("endTime"), endTime },
        { QStringLiteral("totalDuration"), totalDuration },
        { QStringLiteral("summaryStatus"), summaryStatus },
        { QStringLiteral("createdAt"), createdAt },
        { QStringLiteral("summary"), summary },
        { QStringLiteral("status"), status },
        { QStringLiteral("topicTags"), QCborArray::fromStringList(topicTags) },
        { QStringLiteral("classification"), classification },
        { QStringLiteral("recordingDeviceType"), recordingDeviceType },
    };
}

MeetingListItem MeetingListItem::copyWith(const Changes &changes) const
{
    MeetingListItem copy = *this;
    // A change that is set wins even when it is an empty string or 0, so a field can be cleared
    // this way. Fields that Changes does not offer, such as startTime and topicTags, keep the
    // value from the copy.
    copy.createdAt = changes.createdAt.value_or(createdAt);
    copy.meetingId = changes.meetingId.value_or(meetingId);
    copy.status = changes.status.value_or(status);
    copy.summaryStatus = changes.summaryStatus.value_or(summaryStatus);
    copy.title = changes.title.value_or(title);
    copy.totalDuration = changes.totalDuration.value_or(totalDuration);
    copy.userId = changes.userId.value_or(userId);
    return copy;
}

std::optional<QDateTime> MeetingListItem::createdDate() const
{
    if (!createdAt.isEmpty()) {
        // Text that does not parse falls through to startTime instead of ending the search.
        if (auto date = parseServerTime(createdAt))
            return date;
    }
    // startTime is 0 by default, so 0 and negative values count as no time and never show as a
    // date around 1970.
    if (startTime >= 1)
        return localTimeFromEpochMs(startTime);
    return std::nullopt;
}

QString MeetingListItem::normalizedRecordingDeviceType() const
{
    return recordingDeviceType.trimmed().toLower();
}

bool MeetingListItem::isDeviceRecordingDevice() const
{
    // Spacing and case do not matter here: " Device " matches, while an empty type does not.
    return normalizedRecordingDeviceType() == QLatin1String("device");
}

bool isMeetingProcessingFailed(const std::optional<QString> &status)
{
    if (!status)
        return false;
    // Built once, on the first call. The comparison is case-sensitive, so "failed" is not a
    // failure word.
    static const QStringList failures { QStringLiteral("Failed"), QStringLiteral("Error"),
        QStringLiteral("UploadFailed"), QStringLiteral("TranscriptFailed"), QStringLiteral("MinutesFailed") };
    return failures.contains(*status);
}

bool isMeetingProcessingInProgress(const QString &status)
{
    // A word outside both sets, an empty one included, gives false here and in
    // isMeetingProcessingFailed, so false from both does not by itself mean that processing
    // succeeded.
    return status == QLatin1String("Uploading") || status == QLatin1String("Transcribing")
        || status == QLatin1String("Analyzing") || status == QLatin1String("Backfilling");
}

} // namespace vexo
