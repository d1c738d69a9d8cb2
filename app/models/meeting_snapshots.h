#pragma once

#include "common/wire_document.h"
#include "models/meeting_detail.h"
#include "models/meeting_list_item.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// The recordings list's first page as it is shown and cached.
struct MeetingFirstPageSnapshot
{
    QList<MeetingListItem> items;
    qint64 pageId = 1;
    qint64 pageSize = 20;
    qint64 totalCount = 0;
    std::optional<QString> errorMessage;

    [[nodiscard]] static MeetingFirstPageSnapshot fromPage(const MeetingPage &page);
    [[nodiscard]] QCborMap toJson() const;
    // None when the payload is not a snapshot.
    [[nodiscard]] static std::optional<MeetingFirstPageSnapshot> fromJson(const QCborMap &json);
    // Same page numbers, error and rows by their list fingerprint; false without an old value.
    [[nodiscard]] static bool dataEquals(const std::optional<MeetingFirstPageSnapshot> &old,
                                         const MeetingFirstPageSnapshot &fresh);
    [[nodiscard]] bool hasMore() const { return !errorMessage && pageId * pageSize < totalCount; }
};

// Why a meeting's detail could not be shown: each gets its own picture and text.
enum class MeetingDetailFailure {
    none,
    notFound,      // the server has no such meeting (or no longer)
    offline,       // no answer reached us
    signedOut,     // no session to ask with
    serverFailure, // the server answered with a failure status
    refused        // the server answered with a refusal of its own, whose text is shown
};

// One meeting's detail as it is shown and cached: the server's content as received, or why not.
// The content stays in the tree the answer was read into; Qt's containers hold it only on its way
// to and from the disk cache.
struct MeetingDetailSnapshot
{
    std::optional<json::WireDocument> rawDetail;
    std::optional<QString> errorMessage;
    bool isMissing = false;
    // Never cached: a failure snapshot stays in memory.
    MeetingDetailFailure failure = MeetingDetailFailure::none;

    [[nodiscard]] QCborMap toJson() const;
    [[nodiscard]] static MeetingDetailSnapshot fromJson(const QCborMap &json);
    // Parsed again on every read.
    [[nodiscard]] std::optional<MeetingDetail> detail() const;
    [[nodiscard]] MeetingDetailResult toResult() const;
    // Equal error, missing flag and raw details; false without an old value.
    [[nodiscard]] static bool equals(const std::optional<MeetingDetailSnapshot> &old, const MeetingDetailSnapshot &fresh);
    // A snapshot that carries no meeting: an error answer or a missing meeting.
    [[nodiscard]] bool isFailure() const { return !rawDetail || errorMessage || isMissing; }
};

} // namespace vexo
