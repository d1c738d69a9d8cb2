/*
 * Sends the cloud-space requests through HttpJson and turns each answer into a typed value, with a
 * failure as none, false or a failure result. Plain reads go through cloudContentObject, which
 * checks the request and the envelope before handing on the content. The group reservation and
 * completion calls also take "0" as success, so they test the envelope themselves. A meeting
 * upload first calls preAllocateMeetingAudio, then passes the group and file ids it got to
 * completeUploadGroup. No answer is kept between calls: the HTTP client is the only member.
 */
#include "services/private_cloud/cloud_storage_repository.h"

#include "common/json_read.h"
#include "generated/l10n.h"
#include "network/http_json.h"
#include "services/private_cloud/cloud_download_names.h"
#include "services/private_cloud/private_cloud_repository.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace vexo {

namespace {

using json::WireValue;

std::optional<QString> cloudTextOrNone(const WireValue &value)
{
    return json::trimmedTextOrNone(value);
}

// The first key wins whenever it yields text; otherwise the second is read. An object with only
// "id" thus still gives an id when asked for "fileId", then "id".
std::optional<QString> cloudFirstText(const WireValue &object, const char *first, const char *second)
{
    if (std::optional<QString> text = cloudTextOrNone(object.value(QLatin1StringView(first))))
        return text;
    return cloudTextOrNone(object.value(QLatin1StringView(second)));
}

// "0" counts as success for the group calls besides the envelope's own "OK" and "200".
bool cloudGroupCallSucceeded(const HttpWireEnvelope &envelope)
{
    return envelope.isOk() || envelope.resCode() == QLatin1String("0");
}

// The OK envelope's content when it is an object.
std::optional<CloudStorageContent> cloudContentObject(const HttpResult &result)
{
    if (!result.ok())
        return std::nullopt;
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    const std::optional<WireValue> content = envelope.content();
    if (!content || !content->isMap())
        return std::nullopt;
    // The tree travels with the value because the local envelope ends here, while callers go on
    // reading fields from the content.
    return CloudStorageContent{envelope.tree, *content};
}

} // namespace

QCoro::Task<std::optional<CloudStorageContent>> CloudStorageRepository::fetchCapacityInfo(QString userId)
{
    HttpJson::GetArgs args;
    // A blank id leaves the parameter out instead of sending it empty; the request still goes out.
    if (const QString user = userId.trimmed(); !user.isEmpty())
        args.query = {{QStringLiteral("userId"), user}};
    auto request = HttpJson::get(m_http, PrivateCloudRepository::kCapacityPath, std::move(args));
    const HttpResult result = co_await request;
    co_return cloudContentObject(result);
}

QCoro::Task<std::optional<CloudStorageContent>> CloudStorageRepository::fetchStorageSummary()
{
    auto request = HttpJson::get(m_http, kSummaryPath, {});
    const HttpResult result = co_await request;
    co_return cloudContentObject(result);
}

QCoro::Task<CloudStorageOverviewBuild> CloudStorageRepository::loadOverview(QString userId, S texts)
{
    // Both requests are on the wire before either is awaited.
    QCoro::Task<std::optional<CloudStorageContent>> capacityRequest = fetchCapacityInfo(userId);
    // A QCoro task runs on being called, up to its first suspension, so this request does not wait
    // for the capacity answer. Awaiting them in turn costs about the time of the slower one, not
    // the sum of both.
    QCoro::Task<std::optional<CloudStorageContent>> summaryRequest = fetchStorageSummary();
    const std::optional<CloudStorageContent> capacity = co_await capacityRequest;
    const std::optional<CloudStorageContent> summary = co_await summaryRequest;
    // A null pointer marks an answer that could not be read, so one failed request does not
    // discard the other's figures. The pointers aim at locals of this coroutine, which outlive the
    // call.
    co_return buildCloudStorageOverview(capacity ? &capacity->value : nullptr, summary ? &summary->value : nullptr,
                                        texts);
}

QCoro::Task<std::optional<CloudFileListPage>> CloudStorageRepository::fetchFileGroups(CloudTypeFilter filter,
                                                                                      CloudFileSort sort, S texts)
{
    QJsonObject body{{QStringLiteral("sortBy"), cloudFileSortRequestValue(sort)},
                     {QStringLiteral("page"), 1},
                     {QStringLiteral("pageSize"), 50}};
    // A filter without a request value adds no "usageCategory" at all, so the list is not narrowed
    // by category.
    if (const std::optional<QString> category = cloudTypeFilterRequestValue(filter))
        body.insert(QStringLiteral("usageCategory"), *category);
    auto request = HttpJson::post(m_http, kFileListPath, {.data = QJsonValue(body)});
    const HttpResult result = co_await request;
    const std::optional<CloudStorageContent> content = cloudContentObject(result);
    if (!content)
        co_return std::nullopt;
    co_return parseCloudFileListPage(content->value, texts);
}

QCoro::Task<std::optional<bool>> CloudStorageRepository::checkAllowUpload(QString userId)
{
    auto request = fetchCapacityInfo(userId);
    const std::optional<CloudStorageContent> content = co_await request;
    if (!content)
        co_return std::nullopt;
    // A real boolean settles the question even against "full": "allowUpload" true with "full" true
    // still admits the upload. A value of another type counts as not given.
    const WireValue allow = content->value.value(QLatin1StringView("allowUpload"));
    if (allow.isBool())
        co_return allow.isTrue();
    // Only a true "full" refuses here, so a readable capacity with neither field admits the
    // upload. None is left for a capacity that could not be read, which callers must tell apart
    // from a refusal.
    co_return !json::isJsonTrue(content->value.value(QLatin1StringView("full")));
}

QCoro::Task<CloudMeetingAudioPreAllocateOutcome> CloudStorageRepository::preAllocateMeetingAudio(
    QString fileName, QString filePath, qint64 fileSize, QString mimeType, QString userId)
{
    using Failure = CloudMeetingAudioPreAllocateFailure;
    const QString user = userId.trimmed();
    const QString name = fileName.trimmed();
    // Checked before anything is sent: a blank user or name, or a size of zero or less, ends as an
    // api failure, the same value a failed request gives.
    if (user.isEmpty() || name.isEmpty() || fileSize <= 0)
        co_return CloudMeetingAudioPreAllocateFailureResult{Failure::api};

    const QJsonObject file{{QStringLiteral("fileName"), name},     {QStringLiteral("fileSize"), fileSize},
                           {QStringLiteral("filePath"), filePath}, {QStringLiteral("mimeType"), mimeType},
                           {QStringLiteral("fileType"), "audio"},  {QStringLiteral("sourceType"), "meeting"}};
    // The group is named after its single file. The name and user go out trimmed, the path and
    // MIME type as given.
    const QJsonObject body{{QStringLiteral("userId"), user},
                           {QStringLiteral("groupName"), name},
                           {QStringLiteral("groupType"), "meeting_recording"},
                           {QStringLiteral("sourceType"), "meeting"},
                           {QStringLiteral("businessType"), "meeting_note"},
                           {QStringLiteral("moduleCode"), "meeting"},
                           {QStringLiteral("conversation_id"), ""},
                           {QStringLiteral("files"), QJsonArray{file}}};
    auto request = HttpJson::post(m_http, kBase + QStringLiteral("group/pre-allocate"), {.data = QJsonValue(body)});
    const HttpResult result = co_await request;
    if (!result.ok())
        co_return CloudMeetingAudioPreAllocateFailureResult{Failure::api};
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    const QString code = envelope.resCode();
    // Tested ahead of the general refusal below, which would otherwise report this code as a lack
    // of space.
    if (code == QLatin1String("ILLEGAL_ARGUMENT"))
        co_return CloudMeetingAudioPreAllocateFailureResult{Failure::duplicateMd5};
    // Each remaining code that is not a success is reported as space, so a caller cannot tell one
    // such refusal from another.
    if (!envelope.isOk() && code != QLatin1String("0"))
        co_return CloudMeetingAudioPreAllocateFailureResult{Failure::space};

    // "0" is an OK answer too, so read the content without the envelope's own test.
    const WireValue content = envelope.body.value(QLatin1StringView("resContent"));
    if (!content.isMap())
        co_return CloudMeetingAudioPreAllocateFailureResult{Failure::api};
    const QString groupId = json::trimmedText(content.value(QLatin1StringView("groupId")));
    // The request lists one file, so only the first element of the answer matters. If it is not an
    // object, the file id stays none and the call ends as an api failure.
    const WireValue first = content.value(QLatin1StringView("files")).at(0);
    const std::optional<QString> fileId = first.isMap() ? cloudFirstText(first, "fileId", "id") : std::nullopt;
    // Both ids are required because completeUploadGroup refuses a blank one. The address is
    // optional: a reservation without it still succeeds.
    if (groupId.isEmpty() || !fileId)
        co_return CloudMeetingAudioPreAllocateFailureResult{Failure::api};
    co_return CloudMeetingAudioPreAllocateResult{groupId, *fileId,
                                                 json::isJsonTrue(content.value(QLatin1StringView("exist"))),
                                                 cloudFirstText(first, "storageUrl", "linkUrl")};
}

QCoro::Task<bool> CloudStorageRepository::completeUploadGroup(QString fileId, qint64 fileSize, QString groupId,
                                                              std::optional<QString> storageUrl, QString userId)
{
    const QString user = userId.trimmed();
    const QString group = groupId.trimmed();
    const QString id = fileId.trimmed();
    // The ids are the ones preAllocateMeetingAudio returned. A blank one, or a size of zero or
    // less, gives false without sending anything.
    if (user.isEmpty() || group.isEmpty() || id.isEmpty() || fileSize <= 0)
        co_return false;
    QJsonObject file{{QStringLiteral("fileId"), id}, {QStringLiteral("status"), "success"},
                     {QStringLiteral("fileSize"), fileSize}};
    // Added only when it holds text, so the server never receives an empty address for the file.
    if (const QString url = storageUrl.value_or(QString()).trimmed(); !url.isEmpty())
        file.insert(QStringLiteral("storageUrl"), url);
    const QJsonObject body{{QStringLiteral("userId"), user},
                           {QStringLiteral("groupId"), group},
                           {QStringLiteral("status"), "success"},
                           {QStringLiteral("files"), QJsonArray{file}}};
    auto request = HttpJson::post(m_http, kBase + QStringLiteral("group/complete"), {.data = QJsonValue(body)});
    const HttpResult result = co_await request;
    // The envelope is read only after a successful request, and just its result code counts; the
    // answer's content is ignored.
    co_return result.ok() && cloudGroupCallSucceeded(HttpJson::wireEnvelope(result));
}

QCoro::Task<std::optional<CloudFileGroupDetail>> CloudStorageRepository::fetchGroupDetail(QString groupId)
{
    const QString group = groupId.trimmed();
    if (group.isEmpty())
        co_return std::nullopt;
    auto request = HttpJson::post(m_http, kBase + QStringLiteral("group/detail"),
                                  {.data = QJsonValue(QJsonObject{{QStringLiteral("groupId"), group}})});
    const HttpResult result = co_await request;
    const std::optional<CloudStorageContent> answer = cloudContentObject(result);
    if (!answer)
        co_return std::nullopt;
    const WireValue *content = &answer->value;
    CloudFileGroupDetail detail;
    detail.groupName = cloudFirstText(*content, "groupName", "title");
    detail.downloadUrl = cloudTextOrNone(content->value(QLatin1StringView("downloadUrl")));
    // Entries that are not objects or have no id are skipped and the rest keep the server's order,
    // which matters because callers fall back to the first file. Three entries, one without an id,
    // give two files; a detail with an empty list is still a successful answer.
    for (const WireValue &element : content->value(QLatin1StringView("files")).elements()) {
        if (!element.isMap())
            continue;
        const std::optional<QString> id = cloudFirstText(element, "fileId", "id");
        if (!id)
            continue;
        detail.files.append(CloudFileGroupFile{*id,
                                               cloudTextOrNone(element.value(QLatin1StringView("fileName"))),
                                               cloudTextOrNone(element.value(QLatin1StringView("fileType"))),
                                               cloudFirstText(element, "filePath", "ossPath"),
                                               cloudTextOrNone(element.value(QLatin1StringView("storageUrl"))),
                                               cloudTextOrNone(element.value(QLatin1StringView("linkUrl"))),
                                               json::truncatedInteger(element.value(QLatin1StringView("fileSize")))});
    }
    co_return detail;
}

QCoro::Task<std::optional<QString>> CloudStorageRepository::resolveStorageUrlForCloudFile(QString fileId,
                                                                                          QString groupId)
{
    auto request = fetchGroupDetail(groupId);
    const std::optional<CloudFileGroupDetail> detail = co_await request;
    if (!detail || detail->files.isEmpty())
        co_return std::nullopt;
    // Starting at the first file makes it the result when no id matches. The pointer stays valid
    // because the detail is a const local that is not changed before the return.
    const CloudFileGroupFile *chosen = &detail->files.front();
    for (const CloudFileGroupFile &file : detail->files) {
        if (file.fileId == fileId) {
            chosen = &file;
            break;
        }
    }
    // The result may still be none, when the chosen file has neither address.
    co_return chosen->storageUrl ? chosen->storageUrl : chosen->linkUrl;
}

QCoro::Task<bool> CloudStorageRepository::downloadToPath(QString savePath, QString url)
{
    const QString address = url.trimmed();
    // A link from the server may name a local file or any scheme: only the web is fetched.
    if (!isHttpLink(address) || savePath.trimmed().isEmpty())
        co_return false;
    auto transfer = m_http.download(address, savePath);
    const HttpResult result = co_await transfer;
    // A successful transfer alone is not enough: a regular file must exist at the path, and a
    // directory there does not count.
    co_return result.ok() && QFileInfo(savePath).isFile();
}

} // namespace vexo
