#pragma once

#include "network/http_types.h"
#include "services/upload/upload_multipart_state.h"
#include "services/upload/upload_names.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class HttpManager;
class OssAuthorisedSender;
class OssObjectClient;
class OssStsCredentialsService;
struct OssStsCredentials;
class PreferenceStore;

// What an upload hands back: a signed HTTPS URL of the stored object, for pictures a signed URL
// of a 200-pixel-wide copy, and the object's unsigned reference (which does not expire).
struct PresignResult
{
    QString getUrl;
    std::optional<QString> thumbnailUrl;
    QString objectUrl;

    [[nodiscard]] QString storageUrl() const { return getUrl.trimmed(); }
};

struct UploadOptions
{
    QString ossPrefix = upload_names::kChatPrefix;
    // A stable object key; makes an interrupted large upload resumable.
    std::optional<QString> stableUploadKey;
    // Fraction 0.0 to 1.0 of the bytes sent.
    std::function<void(double)> onProgress;
    CancelTokenPtr cancelToken;
};

// The window's pieces every upload service shares.
struct UploadEnvironment
{
    HttpManager &http;
    PreferenceStore &prefs;
    OssStsCredentialsService &credentials;
    OssObjectClient &objectStore;
    Clock &clock;
};

// Puts one local file into the object store under the signed-in user's folder: one signed PUT
// up to 5,242,880 bytes, a resumable multipart upload above. Cheap; one per caller. UI thread only.
class UploadService
{
public:
    static constexpr qint64 kSinglePutLimit = 5'242'880;

    // currentUserId answers the signed-in user, or none without a session.
    UploadService(UploadEnvironment environment, std::function<std::optional<QString>()> currentUserId);

    // None when there is no session, the file is missing, or any step fails or is cancelled.
    QCoro::Task<std::optional<PresignResult>> uploadFile(QString contentType, QString fileName, QString filePath,
                                                         UploadOptions options = {});
    // The same for bytes held in memory (a file the disk refused), by the same size rule: above
    // the single-PUT size in parts, so a later call with the same bytes and stable key resumes
    // from the parts the store already took.
    QCoro::Task<std::optional<PresignResult>> uploadBytes(QString contentType, QString fileName, QByteArray bytes,
                                                          UploadOptions options = {});

    // Gives up the resumable upload of a stable key for good: aborts it at the store, so its parts
    // do not stay there, then forgets its resume state. Nothing to do without a state.
    QCoro::Task<void> abandonUpload(QString stableUploadKey);

    // Removes an object this service stored under a new key, named by its objectUrl, once nothing
    // will refer to it (a file dropped before it was saved anywhere). Only an object in the
    // signed-in user's own folder of the store their credentials name; true when the store
    // answered the removal.
    QCoro::Task<bool> removeStoredObject(QString objectUrl);

    [[nodiscard]] UploadMultipartStateStore &resumeStates() { return m_states; }

private:
    // A sender with the user's credentials to the store they name, refreshing them on refusal.
    [[nodiscard]] std::unique_ptr<OssAuthorisedSender> senderFor(const QString &userId, const OssStsCredentials &credentials);

    QCoro::Task<std::optional<PresignResult>> upload(QString contentType, QString fileName, QString filePath,
                                                     std::optional<QByteArray> bytes, UploadOptions options);
    QCoro::Task<bool> putWhole(OssAuthorisedSender &sender, QString bucket, QString objectKey,
                               QString contentType, QByteArray body, UploadOptions options);

    UploadEnvironment m_env;
    std::function<std::optional<QString>()> m_currentUserId;
    UploadMultipartStateStore m_states;
};

} // namespace vexo
