/*
 * Sends a file or a block of bytes to the object store and returns signed links to it. A call
 * finds the signed-in user, derives the resume key and object key, fetches that user's credentials
 * and builds a sender from them; the size then picks one PUT or a multipart job. The job reports
 * its progress state through a callback into m_states, where abandonUpload and later uploads find
 * it by the same resume key. The user may cancel during any await, so cancellation is looked at
 * again after the transfer and after signing.
 */
#include "services/upload/upload_service.h"

#include "common/clock.h"
#include "services/upload/oss_authorised_sender.h"
#include "services/upload/oss_multipart_upload.h"
#include "services/upload/oss_signed_url_service.h"
#include "services/upload/oss_sts_credentials.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace vexo {

namespace {

// An upload under a new key that was cancelled leaves nothing at the store: the cancel may have
// come after the store took the whole file (its answer still on the way, or the link being signed),
// so the object is removed whichever of the two came first. True when the upload was cancelled.
// A stable key's object is kept: a later attempt resumes onto it.
QCoro::Task<bool> removeCancelledObject(OssAuthorisedSender &sender, CancelTokenPtr cancel, bool stable, QString bucket,
                                        QString objectKey)
{
    // No token counts as not cancelled.
    if (!cancel || !cancel->isCancelled())
        co_return false;
    if (stable)
        co_return true;
    // A failed removal is only logged; the result is still true, because it tells the caller about
    // the cancel and not about the removal.
    OssRequest request{QByteArrayLiteral("DELETE"), bucket, objectKey, {}, {}};
    // Its own token: the upload's is cancelled already.
    auto sending = sender.send(std::move(request), QByteArray(), CancelToken::create());
    const UploadStep<HttpResponse> answer = co_await std::move(sending);
    if (!answer.ok())
        qWarning().noquote() << QStringLiteral("[OSS] removing a cancelled upload failed key=%1: %2")
                                    .arg(objectKey, answer.failure.message);
    co_return true;
}

} // namespace

// The environment holds references only, so the objects behind it must outlive this service and
// its running uploads.
UploadService::UploadService(UploadEnvironment environment, std::function<std::optional<QString>()> currentUserId)
    : m_env(environment)
    , m_currentUserId(std::move(currentUserId))
    , m_states(environment.prefs)
{
}

std::unique_ptr<OssAuthorisedSender> UploadService::senderFor(const QString &userId, const OssStsCredentials &credentials)
{
    // The refresh callback captures the credentials service and a copy of the user id, not this
    // object. A coroutine lambda reads its captures from the closure and not from its own frame,
    // so the closure must live until a running fetch has ended.
    OssStsCredentialsService &sts = m_env.credentials;
    return std::make_unique<OssAuthorisedSender>(
        m_env.objectStore, m_env.clock, upload_names::ossEndpointHost(credentials.endpoint), credentials.toAuth(),
        [&sts, userId]() -> QCoro::Task<UploadStep<OssCredentialRecord>> {
            auto fetching = sts.fetch(userId, true);
            const UploadStep<OssStsCredentials> fresh = co_await std::move(fetching);
            if (!fresh.ok())
                co_return UploadStep<OssCredentialRecord>::fail(fresh.failure);
            co_return UploadStep<OssCredentialRecord>::success(fresh.value->toAuth());
        });
}

QCoro::Task<void> UploadService::abandonUpload(QString stableUploadKey)
{
    const QString resumeKey = stableUploadKey.trimmed();
    // A blank key loads nothing, so it ends here without a request.
    const std::optional<OssMultipartPersistedState> state = m_states.load(resumeKey);
    if (!state)
        co_return;
    // Without a session or credentials the store cannot be asked to abort, but the state is still
    // forgotten below.
    const std::optional<QString> userId = m_currentUserId ? m_currentUserId() : std::nullopt;
    if (userId && !userId->trimmed().isEmpty()) {
        auto fetching = m_env.credentials.fetch(*userId);
        const UploadStep<OssStsCredentials> credentials = co_await std::move(fetching);
        if (credentials.ok()) {
            const std::unique_ptr<OssAuthorisedSender> sender = senderFor(*userId, *credentials.value);
            // The saved state holds no bucket, so the one named by the present credentials is used
            // with the saved key and upload id.
            co_await ossAbortMultipartUpload(*sender, credentials.value->bucket, state->objectKey, state->uploadId);
        }
    }
    // Forgotten also when the abort failed: nobody resumes a cancelled upload.
    m_states.save(resumeKey, std::nullopt);
}

QCoro::Task<bool> UploadService::removeStoredObject(QString objectUrl)
{
    const std::optional<QString> userId = m_currentUserId ? m_currentUserId() : std::nullopt;
    if (!userId || userId->trimmed().isEmpty())
        co_return false;
    auto fetching = m_env.credentials.fetch(*userId);
    const UploadStep<OssStsCredentials> credentials = co_await std::move(fetching);
    if (!credentials.ok())
        co_return false;
    const QString bucket = credentials.value->bucket;
    // With an empty key objectUrl yields everything up to and including the slash before the key,
    // so what follows this prefix in a matching address is the key itself.
    const QString prefix = upload_names::objectUrl(bucket, upload_names::ossEndpointHost(credentials.value->endpoint),
                                                   QString());
    const QString objectKey = objectUrl.startsWith(prefix) ? objectUrl.mid(prefix.size()) : QString();
    // Splitting lets the user id match a whole segment only: for user "u1" the key "p/u1/7_a.png"
    // passes and "p/u12/7_a.png" does not. A doubled slash shows up as an empty segment and is
    // refused.
    const QStringList segments = objectKey.split(QLatin1Char('/'));
    // An address this service did not hand out names no object of ours: nothing is removed for it.
    if (objectKey.isEmpty() || !segments.contains(*userId) || segments.contains(QStringLiteral("..")) ||
        segments.contains(QString()) || objectKey.contains(QLatin1Char('?')) || objectKey.contains(QLatin1Char('#'))) {
        qWarning().noquote() << QStringLiteral("[OSS] not removing an object outside the user's folder");
        co_return false;
    }
    const std::unique_ptr<OssAuthorisedSender> sender = senderFor(*userId, *credentials.value);
    OssRequest request{QByteArrayLiteral("DELETE"), bucket, objectKey, {}, {}};
    auto sending = sender->send(std::move(request), QByteArray(), CancelToken::create());
    const UploadStep<HttpResponse> answer = co_await std::move(sending);
    if (!answer.ok()) {
        qWarning().noquote() << QStringLiteral("[OSS] removing a dropped upload failed key=%1: %2")
                                    .arg(objectKey, answer.failure.message);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> UploadService::putWhole(OssAuthorisedSender &sender, QString bucket, QString objectKey,
                                          QString contentType, QByteArray body, UploadOptions options)
{
    // Read before the body is moved into send; the header and the progress fallback both need it.
    const qint64 length = body.size();
    OssRequest request{"PUT", bucket, objectKey, {},
                       {{QStringLiteral("content-type"), contentType},
                        {QStringLiteral("content-length"), QString::number(length)},
                        {QStringLiteral("x-oss-forbid-overwrite"), QStringLiteral("false")},
                        {QStringLiteral("x-oss-object-acl"), QStringLiteral("default")},
                        {QStringLiteral("x-oss-storage-class"), QStringLiteral("Standard")}}};
    // Falls back to the body length when the total is unknown: 1,000 sent with total 0 and length
    // 4,000 reports 0.25. An empty body leaves whole at 0 and reports nothing, which avoids a
    // division by zero. The lambda refers to options, which lives in this coroutine's frame until
    // the send has ended.
    const auto progress = [&options, length](qint64 sent, qint64 total) {
        const qint64 whole = total < 1 ? length : total;
        if (options.onProgress && whole > 0)
            options.onProgress(double(sent) / double(whole));
    };
    auto sending = sender.send(std::move(request), std::move(body), options.cancelToken, progress);
    const UploadStep<HttpResponse> answer = co_await std::move(sending);
    // Like a part, a whole object is stored only on a 200.
    co_return answer.ok() && answer.value->statusCode == 200;
}

QCoro::Task<std::optional<PresignResult>> UploadService::uploadFile(QString contentType, QString fileName,
                                                                    QString filePath, UploadOptions options)
{
    auto uploading = upload(std::move(contentType), std::move(fileName), std::move(filePath), std::nullopt, std::move(options));
    co_return co_await std::move(uploading);
}

QCoro::Task<std::optional<PresignResult>> UploadService::uploadBytes(QString contentType, QString fileName,
                                                                     QByteArray bytes, UploadOptions options)
{
    // Named by the file it stands for, so a stable key resumes nothing of another source.
    QString source = fileName;
    auto uploading = upload(std::move(contentType), std::move(fileName), std::move(source), std::move(bytes), std::move(options));
    co_return co_await std::move(uploading);
}

// Common path of uploadFile and uploadBytes: when bytes is set, the content comes from memory and
// filePath serves as a name. The order matters: the keys are fixed first, the resume state is
// cleared only once the transfer has succeeded, and the link is signed last, when the object is
// there. A failed or cancelled step ends in none.
QCoro::Task<std::optional<PresignResult>> UploadService::upload(QString contentType, QString fileName, QString filePath,
                                                                std::optional<QByteArray> bytes, UploadOptions options)
{
    const std::optional<QString> userId = m_currentUserId ? m_currentUserId() : std::nullopt;
    if (!userId || userId->trimmed().isEmpty())
        co_return std::nullopt;
    const QString resumeKey = upload_names::resumeKey(options.stableUploadKey, *userId, filePath, fileName);
    // The clock is read once, so the transfer, the removal after a cancel and the returned
    // reference all name the same object.
    const QString objectKey = upload_names::objectKey(options.ossPrefix, *userId, options.stableUploadKey, resumeKey,
                                                      fileName, m_env.clock.nowMs());
    const bool stable = !options.stableUploadKey.value_or(QString()).trimmed().isEmpty();
    // Gives the sender and the multipart job a token even when the caller passed none.
    if (!options.cancelToken)
        options.cancelToken = CancelToken::create();

    OssStsCredentialsService &sts = m_env.credentials;
    const UploadStep<OssStsCredentials> credentials = co_await sts.fetch(*userId);
    if (!credentials.ok())
        co_return std::nullopt;
    // For bytes the path is only a label, so no file is looked up.
    const QFileInfo info(bytes ? QString() : filePath);
    if (!bytes && (!info.exists() || !info.isFile()))
        co_return std::nullopt;
    const qint64 length = bytes ? bytes->size() : info.size();
    const QString bucket = credentials.value->bucket;
    const QString host = upload_names::ossEndpointHost(credentials.value->endpoint);
    const QString objectUrl = upload_names::objectUrl(bucket, host, objectKey);

    const std::unique_ptr<OssAuthorisedSender> owned = senderFor(*userId, *credentials.value);
    OssAuthorisedSender &sender = *owned;

    // The limit itself still goes in one PUT: 5,242,880 bytes take the else branch, 5,242,881 go
    // in parts.
    if (length > kSinglePutLimit) {
        std::optional<OssMultipartPersistedState> resume = m_states.load(resumeKey);
        // A saved upload can only continue onto its own object. With a stable key the stem stays,
        // but renaming "a.wav" to "b.wav" changes the object key, so the old state is dropped and
        // the upload starts anew.
        if (resume && resume->objectKey != objectKey) {
            m_states.save(resumeKey, std::nullopt);
            resume.reset();
        }
        // The save callback writes through this and the progress callback reads options by
        // reference, so the service must outlive the transfer; options stays in this frame while
        // the job is awaited.
        OssMultipartJob job{bucket, objectKey, contentType, filePath, options.cancelToken,
                            [this, resumeKey](const OssMultipartPersistedState &state) { m_states.save(resumeKey, state); },
                            [&options](qint64 uploaded, qint64 total) {
                                if (options.onProgress && total > 0)
                                    options.onProgress(double(uploaded) / double(total));
                            },
                            std::move(resume), stable};
        job.bytes = std::move(bytes);
        auto uploading = ossMultipartResumeUpload(sender, std::move(job));
        const std::optional<OssMultipartFailure> failure = co_await std::move(uploading);
        if (failure) {
            // With keepState set the entry stays, so the next call with the same resume key can
            // load it.
            if (!failure->keepState)
                m_states.save(resumeKey, std::nullopt);
            // The answer is not needed, since the result is none either way, but the removal must
            // be awaited: it uses the sender owned by this frame.
            co_await removeCancelledObject(sender, options.cancelToken, stable, bucket, objectKey);
            co_return std::nullopt;
        }
        // The upload id is used up once the object is complete; a state left here would make the
        // next call try to resume it.
        m_states.save(resumeKey, std::nullopt);
    } else {
        QByteArray body;
        if (bytes) {
            body = std::move(*bytes);
        } else {
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly))
                co_return std::nullopt;
            body = file.readAll();
            // Catches a file that grew or shrank since its size was taken, and a read that stopped
            // early. An empty file passes, 0 against 0.
            if (body.size() != length)
                co_return std::nullopt;
        }
        auto putting = putWhole(sender, bucket, objectKey, contentType, std::move(body), options);
        if (!co_await std::move(putting)) {
            co_await removeCancelledObject(sender, options.cancelToken, stable, bucket, objectKey);
            co_return std::nullopt;
        }
        // An earlier, larger file under the same stable key may have left a multipart state; the
        // finished PUT makes it obsolete.
        m_states.save(resumeKey, std::nullopt);
    }
    if (co_await removeCancelledObject(sender, options.cancelToken, stable, bucket, objectKey))
        co_return std::nullopt;

    const bool image = contentType.startsWith(QLatin1String("image/"));
    OssSignedUrlService signer(m_env.http);
    // The thumbnail style is asked for only when the type starts with "image/", as "image/png"
    // does.
    const std::optional<QString> style = image ? std::optional(OssSignedUrlService::kThumbnailStyle) : std::nullopt;
    auto signing = signer.fetchForOssUrl(objectUrl, style);
    const UploadStep<OssSignedUrlItem> signedUrl = co_await std::move(signing);
    // Comes before the ok() test, so a cancel during signing removes a new object even when the
    // signing itself failed.
    if (co_await removeCancelledObject(sender, options.cancelToken, stable, bucket, objectKey))
        co_return std::nullopt;
    if (!signedUrl.ok())
        co_return std::nullopt;
    QString getUrl = signedUrl.value->signedUrl;
    const qsizetype http = getUrl.indexOf(QLatin1String("http://"));
    if (http >= 0)
        getUrl.replace(http, 7, QStringLiteral("https://"));
    co_return PresignResult{getUrl, image ? signedUrl.value->resizeUrl : std::nullopt, objectUrl};
}

} // namespace vexo
