#pragma once

#include "models/meeting_list_item.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace vexo {

// The transcribed list's order: newest first by creation time (startTime when createdAt is unusable).
// createdKeys, when given, remembers the parsed creation times by their text across calls.
void sortRecordingMeetings(QList<MeetingListItem> &items, QHash<QString, qint64> *createdKeys = nullptr);

// A further page over the loaded rows: a known id keeps its place and takes the page's row, new ids are
// appended.
[[nodiscard]] QList<MeetingListItem> mergeRecordingPage(const QList<MeetingListItem> &loaded,
                                                        const QList<MeetingListItem> &page);

// A fresh first page over a list that holds further pages too: the first page's rows replace theirs,
// loaded rows older than the first page's oldest row stay (they belong to later pages), and rows inside
// the first page's span that it no longer holds are gone. Sorted.
[[nodiscard]] QList<MeetingListItem> mergeFirstPageIntoLoaded(const QList<MeetingListItem> &loaded,
                                                              const QList<MeetingListItem> &firstPage);

// The processing list after a further page: rows whose id is new (in the list and earlier in the page)
// are appended in page order.
[[nodiscard]] QList<MeetingListItem> appendNewProcessingRows(const QList<MeetingListItem> &list,
                                                             const QList<MeetingListItem> &page);

// A row from a meeting push: meetingId, userId, title, status ("pipelineStatus"), totalDuration
// ("durationSec", in seconds), summaryStatus and createdAt from the params when present and not blank,
// else from existing; everything else from existing.
[[nodiscard]] MeetingListItem meetingListItemFromSilentParams(const QJsonObject &params,
                                                              const std::optional<MeetingListItem> &existing = {});

// A push param as a whole number: a number, or a text that reads as one; else none.
[[nodiscard]] std::optional<qint64> silentParamWhole(const QJsonObject &params, const char *key);

// The index of the row with the id, or -1.
[[nodiscard]] qsizetype indexOfMeeting(const QList<MeetingListItem> &items, const QString &meetingId);

} // namespace vexo
