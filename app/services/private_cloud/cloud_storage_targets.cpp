// The cloud repository's file actions: presigned addresses, deletion and what a row downloads or
// opens.
#include "services/private_cloud/cloud_storage_repository.h"

#include "common/json_read.h"
#include "network/http_json.h"
#include "services/private_cloud/cloud_download_names.h"
#include "services/private_cloud/cloud_mime_types.h"

#include <QJsonObject>

namespace vexo {

QString CloudFileGroupFile::resourceUrl() const
{
    // Trimming comes before the test, so a storage address made only of spaces does not hide a
    // usable link.
    const QString storage = storageUrl.value_or(QString()).trimmed();
    return storage.isEmpty() ? linkUrl.value_or(QString()).trimmed() : storage;
}

std::optional<CloudFileGroupFile> CloudFileGroupDetail::primaryFile() const
{
    // front() must not be called on an empty list, and a detail can hold no files even when its
    // request succeeded.
    if (files.isEmpty())
        return std::nullopt;
    return files.front();
}

QCoro::Task<std::optional<QString>> CloudStorageRepository::presignGetUrl(QString path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    HttpJson::GetArgs args;
    args.query = {{QStringLiteral("path"), trimmed}};
    auto request = HttpJson::get(m_http, kPresignPath, std::move(args));
    const HttpResult result = co_await request;
    if (!result.ok())
        co_return std::nullopt;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    const std::optional<json::WireValue> content = envelope.content();
    if (!envelope.isOk() || !content || !content->isMap())
        co_return std::nullopt;
    // The keys are tried in this order, and the first with a text form decides. A null or a value
    // without text moves on to the next key, but a blank text ends the search with none.
    for (const char *key : {"getUrl", "pureUrl", "url"}) {
        const json::WireValue value = content->value(QLatin1StringView(key));
        const std::optional<QString> text = value.isNull() ? std::nullopt : json::textFormOrNone(value);
        if (!text)
            continue;
        const QString url = text->trimmed();
        if (url.isEmpty())
            co_return std::nullopt;
        co_return url;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> CloudStorageRepository::deleteFileGroup(QString groupId, QString userId)
{
    const QString group = groupId.trimmed();
    if (group.isEmpty())
        co_return false;
    // The user id is optional here: a blank one is left out and the deletion is still requested.
    QJsonObject body{{QStringLiteral("groupId"), group}, {QStringLiteral("cascadeDelete"), true}};
    if (const QString user = userId.trimmed(); !user.isEmpty())
        body.insert(QStringLiteral("userId"), user);
    auto request = HttpJson::post(m_http, kGroupDeletePath, {.data = QJsonValue(body)});
    const HttpResult result = co_await request;
    // Unlike completeUploadGroup, this accepts only the envelope's own success codes, so "0" gives
    // false.
    co_return result.ok() && HttpJson::wireEnvelope(result).isOk();
}

QCoro::Task<std::optional<CloudFileOpenTarget>> CloudStorageRepository::resolveDownloadTarget(CloudFileGroupItem item)
{
    auto reading = fetchGroupDetail(item.groupId);
    const std::optional<CloudFileGroupDetail> detail = co_await reading;
    QString address = detail ? detail->downloadUrl.value_or(QString()).trimmed() : QString();
    // A failed detail request is not final: the row's own download address can still serve.
    if (address.isEmpty())
        address = item.downloadUrl.value_or(QString()).trimmed();
    const QString groupName = detail ? detail->groupName.value_or(QString()).trimmed() : QString();
    const QString displayName = groupName.isEmpty() ? item.title : groupName;
    if (!address.isEmpty()) {
        CloudFileOpenTarget target;
        target.url = address;
        target.fileName = resolveCloudDownloadFileName(displayName, cloudFileNameFromUrl(address));
        target.mimeType = inferCloudMimeFromUrl(address);
        qint64 total = 0;
        // Negative sizes count as zero, so sizes of 100, -1 and 50 add up to 150. The whole group
        // is summed because the address stands for the group, not for one file.
        for (const CloudFileGroupFile &file : detail ? detail->files : QList<CloudFileGroupFile>{})
            total += std::max<qint64>(0, file.fileSize);
        // A total of zero leaves the size unset instead of claiming an empty download.
        if (detail && total >= 1)
            target.sizeBytes = total;
        co_return target;
    }
    // Reached only when neither the group nor the row gave a download address. Without a detail or
    // a file in it there is nothing left to fetch.
    const std::optional<CloudFileGroupFile> primary = detail ? detail->primaryFile() : std::nullopt;
    if (!primary)
        co_return std::nullopt;
    const CloudFileGroupFile &file = *primary;
    address = file.resourceUrl();
    // Signing costs another request, so it is done only for a file that has a path but no address.
    // The file reference survives the wait because primary lives in the coroutine's frame.
    if (address.isEmpty() && !file.filePath.value_or(QString()).trimmed().isEmpty()) {
        auto signing = presignGetUrl(*file.filePath);
        address = (co_await signing).value_or(QString()).trimmed();
    }
    if (address.isEmpty())
        co_return std::nullopt;
    const QString fileName = file.fileName.value_or(QString()).trimmed();
    CloudFileOpenTarget target;
    target.url = address;
    target.fileName = resolveCloudDownloadFileName(displayName, fileName.isEmpty() ? cloudFileNameFromUrl(address) : fileName);
    target.mimeType = inferCloudMimeFromDetailFile(file, displayName);
    target.sizeBytes = file.fileSize;
    co_return target;
}

QCoro::Task<std::optional<CloudFileOpenTarget>> CloudStorageRepository::resolvePreviewTarget(CloudFileGroupItem item)
{
    // A web link is answered from the row alone, without asking for the group's detail.
    if (item.isWebLink())
        co_return cloudWebLinkTarget(item);
    auto reading = fetchGroupDetail(item.groupId);
    const std::optional<CloudFileGroupDetail> detail = co_await reading;
    // The order is the reverse of resolveDownloadTarget: the first file goes ahead of the group's
    // download address, which serves only when the file yields no address.
    if (const std::optional<CloudFileGroupFile> primary = detail ? detail->primaryFile() : std::nullopt) {
        const CloudFileGroupFile &file = *primary;
        QString address = file.resourceUrl();
        if (address.isEmpty() && !file.filePath.value_or(QString()).trimmed().isEmpty()) {
            auto signing = presignGetUrl(*file.filePath);
            address = (co_await signing).value_or(QString()).trimmed();
        }
        if (!address.isEmpty()) {
            const QString name = file.fileName.value_or(QString()).trimmed();
            CloudFileOpenTarget target;
            target.url = address;
            target.fileName = name.isEmpty() ? item.title : name;
            target.mimeType = inferCloudMimeFromDetailFile(file, item.title);
            target.sizeBytes = file.fileSize;
            // The object-store key is kept for reference only: it never stands for a local file.
            target.storagePath = file.filePath;
            co_return target;
        }
    }
    // Reached when the detail failed, held no file, or its first file had no address and could not
    // be signed. The group's address goes before the row's, and the target's size stays unset.
    QString fallback = detail ? detail->downloadUrl.value_or(QString()).trimmed() : QString();
    if (fallback.isEmpty())
        fallback = item.downloadUrl.value_or(QString()).trimmed();
    if (fallback.isEmpty())
        co_return std::nullopt;
    CloudFileOpenTarget target;
    target.url = fallback;
    target.fileName = resolveCloudDownloadFileName(item.title, cloudFileNameFromUrl(fallback));
    target.mimeType = inferCloudMimeFromUrl(fallback);
    co_return target;
}

} // namespace vexo
