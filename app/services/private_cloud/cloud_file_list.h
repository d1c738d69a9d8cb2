#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

class S;

namespace json {
class WireValue;
}

// The kind of a file group and the list's category filter (all sends no category).
enum class CloudTypeFilter { all, recording, file, other };
enum class CloudFileSort { dateDesc, dateAsc, sizeDesc, sizeAsc };

// "recording", "file", "other"; none for all.
[[nodiscard]] std::optional<QString> cloudTypeFilterRequestValue(CloudTypeFilter filter);
// "timeDesc", "timeAsc", "sizeDesc", "sizeAsc".
[[nodiscard]] QString cloudFileSortRequestValue(CloudFileSort sort);

// One row of the cloud file list.
struct CloudFileGroupItem
{
    QString groupId;
    QString title;
    QString subtitle; // kind label, size text and short date joined by " · "
    CloudTypeFilter kind = CloudTypeFilter::other;
    std::optional<QString> downloadUrl;
    std::optional<QString> businessType;
    std::optional<QString> sourceType;
    std::optional<QString> resourceId;

    // A saved web link: the business type, lower-cased, is "link", "weblink" or "external_link".
    [[nodiscard]] bool isWebLink() const;
    // A meeting's recording: a non-blank resource id and the source type "meeting" in any case.
    [[nodiscard]] bool isMeetingNavigation() const;

    bool operator==(const CloudFileGroupItem &) const = default;
};

struct CloudFileListPage
{
    QList<CloudFileGroupItem> items;
    qint64 page = 1;
    qint64 pageSize = 50;
    qint64 total = 0;

    bool operator==(const CloudFileListPage &) const = default;
};

// A server row (or silent-push parameters) as a list row in the texts' language; none without a
// group id.
[[nodiscard]] std::optional<CloudFileGroupItem> parseCloudFileGroup(const json::WireValue &row, const S &texts);
// The list content: rows from "pageContent", else "list"; none when the content is not an object.
[[nodiscard]] std::optional<CloudFileListPage> parseCloudFileListPage(const json::WireValue &content, const S &texts);

} // namespace vexo
