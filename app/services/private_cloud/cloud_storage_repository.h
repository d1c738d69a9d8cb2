#pragma once

#include "common/wire_tree.h"
#include "services/private_cloud/cloud_file_list.h"
#include "services/private_cloud/cloud_file_open_target.h"
#include "services/private_cloud/cloud_storage_overview.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

#include <optional>
#include <variant>

namespace vexo {

class HttpManager;
class S;

// An answer's content object with the tree that keeps it readable.
struct CloudStorageContent
{
    std::shared_ptr<const json::WireTree> tree;
    json::WireValue value;
};

// One file of a cloud-storage group.
struct CloudFileGroupFile
{
    QString fileId;
    std::optional<QString> fileName;
    std::optional<QString> fileType;
    std::optional<QString> filePath;
    std::optional<QString> storageUrl;
    std::optional<QString> linkUrl;
    qint64 fileSize = 0;

    // The storage address, else the link, trimmed; empty when neither is given.
    [[nodiscard]] QString resourceUrl() const;
};

struct CloudFileGroupDetail
{
    std::optional<QString> groupName;
    std::optional<QString> downloadUrl;
    QList<CloudFileGroupFile> files;

    // The first file; none when the group holds no file.
    [[nodiscard]] std::optional<CloudFileGroupFile> primaryFile() const;
};

// The space reserved for a meeting recording about to be uploaded.
struct CloudMeetingAudioPreAllocateResult
{
    QString groupId;
    QString fileId;
    bool exist = false; // the cloud already holds this file
    std::optional<QString> storageUrl;
};

enum class CloudMeetingAudioPreAllocateFailure
{
    space,        // the server refused: no room left
    duplicateMd5, // the server already has these bytes under another name
    api,          // a bad argument, an unreadable answer or a failed request
};

struct CloudMeetingAudioPreAllocateFailureResult
{
    CloudMeetingAudioPreAllocateFailure failure = CloudMeetingAudioPreAllocateFailure::api;
};

using CloudMeetingAudioPreAllocateOutcome =
    std::variant<CloudMeetingAudioPreAllocateResult, CloudMeetingAudioPreAllocateFailureResult>;

// The user's private cloud storage: the quota overview, the file list, and what a meeting-audio
// import uses (admission, reservation, completion and the stored file's address). Never throws;
// every failure has its own value.
// UI thread (the HTTP client's).
class CloudStorageRepository
{
public:
    static inline const QString kBase = QStringLiteral("/quarnasst-management/api/v0/private-cloud/");

    static inline const QString kSummaryPath =
        QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/home/storage-summary");
    static inline const QString kFileListPath = kBase + QStringLiteral("group/files/list");
    static inline const QString kGroupDeletePath = kBase + QStringLiteral("group/delete");
    static inline const QString kPresignPath = QStringLiteral("/quarnasst-management/api/v0/storage/presign");

    explicit CloudStorageRepository(HttpManager &http) : m_http(http) {}

    // The capacity content ("userId" only when not empty); none on any failure.
    QCoro::Task<std::optional<CloudStorageContent>> fetchCapacityInfo(QString userId);
    QCoro::Task<std::optional<CloudStorageContent>> fetchStorageSummary();
    // Both answers, asked together, merged into the overview in the texts' language.
    QCoro::Task<CloudStorageOverviewBuild> loadOverview(QString userId, S texts);
    // The first page (50 rows); none on any failure or content that is not an object.
    QCoro::Task<std::optional<CloudFileListPage>> fetchFileGroups(CloudTypeFilter filter, CloudFileSort sort, S texts);

    // The capacity's "allowUpload" when it is a boolean, else false when "full" is true, else
    // true; none when the capacity cannot be read.
    QCoro::Task<std::optional<bool>> checkAllowUpload(QString userId);
    QCoro::Task<CloudMeetingAudioPreAllocateOutcome> preAllocateMeetingAudio(QString fileName, QString filePath,
                                                                            qint64 fileSize, QString mimeType,
                                                                            QString userId);
    // True when the server accepted the completed upload.
    QCoro::Task<bool> completeUploadGroup(QString fileId, qint64 fileSize, QString groupId,
                                          std::optional<QString> storageUrl, QString userId);
    // None for an empty id, a failed request or content that is not an object.
    QCoro::Task<std::optional<CloudFileGroupDetail>> fetchGroupDetail(QString groupId);
    // The storage (else link) address of the group's file with that id, or of its first file.
    QCoro::Task<std::optional<QString>> resolveStorageUrlForCloudFile(QString fileId, QString groupId);
    // Fetches an http or https address into the save path: the bytes arrive in a temporary file
    // beside it that replaces the path only once complete, so a failure keeps what was there.
    // True when a file exists at the path afterwards; any other address sends nothing.
    QCoro::Task<bool> downloadToPath(QString savePath, QString url);

    // A signed GET address for an object-store path; none for a blank path or any failure.
    QCoro::Task<std::optional<QString>> presignGetUrl(QString path);
    // Deletes the group with its files; false (and nothing sent) for a blank group id.
    QCoro::Task<bool> deleteFileGroup(QString groupId, QString userId);
    // What downloading a row fetches: the group's download address, else its first file's
    // address (presigned from its path when it has none).
    QCoro::Task<std::optional<CloudFileOpenTarget>> resolveDownloadTarget(CloudFileGroupItem item);
    // What opening a row shows: a web link's own http or https address, else the first file,
    // else the download address.
    QCoro::Task<std::optional<CloudFileOpenTarget>> resolvePreviewTarget(CloudFileGroupItem item);

private:
    HttpManager &m_http;
};

} // namespace vexo
