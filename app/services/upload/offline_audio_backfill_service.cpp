/*
 * Sends a meeting's gap audio to the server through a chain of coroutines. flushMeeting() waits
 * for the meeting's lease, flushLocked() takes the held audio and settles it at the end, and
 * flushSegments() merges it with the stored segments, uploads what has no usable reference and
 * passes the list to postBackfill(). A failed upload or post goes to scheduleRetry(), whose action
 * builds a new service from a copy of the environment. Stored segments are removed only after the
 * server has accepted the list. The environment's owner can go during a wait, so ownerGone() is
 * asked before its pieces are used again.
 */
#include "services/upload/offline_audio_backfill_service.h"

#include "common/json_read.h"
#include "network/http_json.h"
#include "services/meeting/offline_audio_backfill_store.h"
#include "services/upload/offline_audio_backfill_retry_scheduler.h"
#include "services/upload/offline_audio_flush_guard.h"
#include "services/upload/upload_names.h"
#include "services/upload/upload_service.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <exception>

namespace vexo {

namespace {

void logLine(const QString &text)
{
    qInfo().noquote() << text;
}

// Whether the path names a file inside the meeting's own folder (links resolved): an index is
// outside input, and a path elsewhere must never be read and sent.
bool isInsideFolder(const QString &path, const std::optional<QString> &folder)
{
    if (!folder)
        return false;
    const QString root = QFileInfo(*folder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // The added slash makes the match end at a folder name: root "/data/m1" must not accept
    // "/data/m10/x.pcm". A missing file or folder has an empty canonical path and is refused.
    return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

} // namespace

OfflineAudioBackfillService::OfflineAudioBackfillService(Environment environment)
    : m_env(std::move(environment))
{
}

QCoro::Task<bool> OfflineAudioBackfillService::flushMeeting(QString meetingId, OfflineAudioHeldAudio held)
{
    const QString id = meetingId.trimmed();
    if (id.isEmpty())
        co_return true;
    // The local copy keeps the guard alive until the lease, declared after it and so destroyed
    // before it, has released the id.
    const std::shared_ptr<OfflineAudioFlushGuard> guard = m_env.guard;
    const OfflineAudioFlushGuard::Lease lease = co_await guard->acquire(id);
    if (ownerGone())
        co_return false;
    auto flushing = flushLocked(id, std::move(held));
    co_return co_await std::move(flushing);
}

// Counts like a failed flush, so it uses up one of the meeting's retries.
void OfflineAudioBackfillService::retryLater(const QString &meetingId, OfflineAudioHeldAudio held)
{
    const QString id = meetingId.trimmed();
    if (!id.isEmpty())
        scheduleRetry(id, std::move(held));
}

void OfflineAudioBackfillService::scheduleRetry(const QString &meetingId, OfflineAudioHeldAudio held)
{
    // The retry builds on the same pieces; the caller keeps them for the window's life. It takes
    // the held audio afresh: what the disk took meanwhile is stored by then.
    m_env.retries.onFlushFailed(meetingId, [environment = m_env, meetingId, held]() -> QCoro::Task<bool> {
        // Lives in this coroutine's frame, so it lasts until the awaited flush has ended.
        OfflineAudioBackfillService service(environment);
        auto flushing = service.flushMeeting(meetingId, held);
        co_return co_await std::move(flushing);
    });
}

QCoro::Task<bool> OfflineAudioBackfillService::flushLocked(QString meetingId, OfflineAudioHeldAudio source)
{
    // Taken only now, under the lease, so a flush that had to wait gets what is held at this
    // moment. An unset `take` means nothing is held.
    QList<OfflineAudioHeldSegment> held = source.take ? source.take() : QList<OfflineAudioHeldSegment>{};
    // Noted before the list is moved away; settle() is called only if something was handed out.
    const bool handedOut = !held.isEmpty();
    auto flushing = flushSegments(meetingId, std::move(held), source);
    const bool sent = co_await std::move(flushing);
    // Sent: the holder forgets it; otherwise it keeps it for the next try.
    if (handedOut && source.settle)
        source.settle(sent);
    co_return sent;
}

QCoro::Task<bool> OfflineAudioBackfillService::flushSegments(QString meetingId, QList<OfflineAudioHeldSegment> held,
                                                             OfflineAudioHeldAudio source)
{
    std::optional<OfflineAudioMeetingCache> cache = m_env.store.load(meetingId);
    if (cache && !cache->segments.isEmpty() && !m_env.store.belongsToCurrentOwner(*cache)) {
        // The same id on another account or server names another meeting: its audio waits for its own.
        logLine(QStringLiteral("[MEETING][BACKFILL] flush skip (recorded by another user or server) meetingId=") + meetingId);
        // Forgets only the loaded copy: the other owner's segments stay in the store, and the
        // flush goes on with the held audio alone.
        cache.reset();
        if (held.isEmpty())
            co_return true;
    }
    const QList<OfflineAudioSegmentMeta> stored = cache ? cache->segments : QList<OfflineAudioSegmentMeta>{};
    if (stored.isEmpty() && held.isEmpty()) {
        logLine(QStringLiteral("[MEETING][BACKFILL] flush skip (no local pcm) meetingId=") + meetingId);
        co_return true;
    }
    logLine(QStringLiteral("[MEETING][BACKFILL] flush start meetingId=%1 segments=%2").arg(meetingId).arg(stored.size() + held.size()));
    const std::optional<QString> folder = m_env.store.meetingFolderPath(meetingId);

    // Stored gaps and held ones in timeline order; held audio never enters the index (the disk
    // refused it), so it carries no reference from an earlier try.
    struct Item
    {
        qint64 startTime = 0;
        qint64 endTime = 0;
        // One of the two pointers is set. They point into `stored` and `held`, which must stay
        // unchanged while the items are in use.
        const OfflineAudioSegmentMeta *stored = nullptr;
        const OfflineAudioHeldSegment *held = nullptr;
    };
    QList<Item> items;
    for (const OfflineAudioSegmentMeta &segment : stored)
        items.append({segment.startTime, segment.endTime, &segment, nullptr});
    for (const OfflineAudioHeldSegment &segment : std::as_const(held))
        items.append({segment.startTime, segment.endTime, nullptr, &segment});
    // Stored gaps at 0 and 5000 with a held one at 3000 give 0, 3000, 5000; with equal starts the
    // stored one stays first.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.startTime < b.startTime; });

    QJsonArray audioList;
    QStringList sentPaths;
    for (const Item &item : std::as_const(items)) {
        // For meeting "m1", a gap from 1000 to 4000 gives the range "1000_4000", the file name
        // "1000_4000.pcm" and "m1_1000_4000" in the upload options.
        const QString range = QStringLiteral("%1_%2").arg(item.startTime).arg(item.endTime);
        const QString contentType = QStringLiteral("application/octet-stream");
        const QString fileName = range + QStringLiteral(".pcm");
        // A reference kept from an earlier try spares the upload, so after a failed post only the
        // post is repeated. A legacy reference is not reused.
        QString reference = item.stored ? item.stored->fileOSSURL.value_or(QString()).trimmed() : QString();
        if (reference.isEmpty() || upload_names::isLegacyObjectReference(reference)) {
            const QString localPath = item.stored ? item.stored->localPcmPath : item.held->localPcmPath;
            if (item.stored && !isInsideFolder(localPath, folder)) {
                logLine(QStringLiteral("[MEETING][BACKFILL] skip segment outside the meeting folder meetingId=%1 range=%2")
                            .arg(meetingId, range));
                // Neither posted nor added to sentPaths, so the segment keeps its place in the
                // index.
                continue;
            }
            UploadOptions options{upload_names::backfillPrefix(meetingId), meetingId + QLatin1Char('_') + range, {}, {}};
            std::optional<PresignResult> uploaded;
            // Held audio with a path is uploaded from that file, and from memory only without one.
            if (item.held && localPath.isEmpty()) {
                auto uploading = m_env.upload.uploadBytes(contentType, fileName, item.held->pcm, std::move(options));
                uploaded = co_await std::move(uploading);
            } else {
                auto uploading = m_env.upload.uploadFile(contentType, fileName, localPath, std::move(options));
                uploaded = co_await std::move(uploading);
            }
            if (ownerGone())
                co_return false;
            // The unsigned reference: a signed URL would expire before a later retry posts it.
            reference = uploaded ? uploaded->objectUrl.trimmed() : QString();
            if (uploaded && reference.isEmpty())
                logLine(QStringLiteral("[MEETING][BACKFILL] OSS upload missing getUrl"));
            if (reference.isEmpty()) {
                logLine(QStringLiteral("[MEETING][BACKFILL] OSS upload failed path=")
                        + (localPath.isEmpty() ? QStringLiteral("(memory) ") + range : localPath));
                // One failed upload ends the whole flush without a post. If the second of three
                // stored segments fails, the first already has its reference on file and the retry
                // can start with the second.
                scheduleRetry(meetingId, source);
                co_return false;
            }
            // Filed after each upload rather than at the end, so a later failure does not lose it.
            if (item.stored)
                m_env.store.updateSegmentOssUrl(reference, localPath, meetingId);
        }
        audioList.append(QJsonObject{{QStringLiteral("startTime"), item.startTime},
                                     {QStringLiteral("endTime"), item.endTime},
                                     {QStringLiteral("fileOSSURL"), reference}});
        if (item.stored)
            sentPaths.append(item.stored->localPcmPath);
    }
    // Reached with an empty list only when every segment was skipped; true, because a retry would
    // skip them again.
    if (audioList.isEmpty())
        co_return true;

    const bool posted = co_await postBackfill(meetingId, audioList);
    if (ownerGone())
        co_return false;
    if (!posted) {
        scheduleRetry(meetingId, source);
        co_return false;
    }
    // Resets the count, so a later gap in this meeting has its full number of retries, and drops a
    // retry still waiting.
    m_env.retries.onFlushSuccess(meetingId);
    // Held audio is not in sentPaths; flushLocked() settles that with its holder.
    if (!sentPaths.isEmpty())
        m_env.store.removeSegments(sentPaths, meetingId);
    logLine(QStringLiteral("[MEETING][BACKFILL] flush OK meetingId=%1 count=%2").arg(meetingId).arg(audioList.size()));
    co_return true;
}

QCoro::Task<bool> OfflineAudioBackfillService::postBackfill(QString meetingId, QJsonArray audioList)
{
    const QJsonObject body{{QStringLiteral("meetingId"), meetingId}, {QStringLiteral("audioList"), audioList}};
    QCoro::Task<HttpResult> request = HttpJson::post(m_env.http, kBackfillPath, {.data = QJsonValue(body)});
    const HttpResult result = co_await std::move(request);
    // The status comes from the response, else from the response attached to the error, else it is
    // 0. An error carrying a 503 is thus logged below as "HTTP 503", and only one without any
    // answer as a post error.
    const int status = result.response ? result.response->statusCode
                                       : (result.error && result.error->response ? result.error->response->statusCode : 0);
    if (result.error && status == 0) {
        logLine(QStringLiteral("[MEETING][BACKFILL] post error: ") + result.error->describe());
        co_return false;
    }
    if (status != 200) {
        logLine(QStringLiteral("[MEETING][BACKFILL] HTTP %1").arg(status));
        co_return false;
    }
    // HTTP 200 is not enough: the server can still refuse in the body, and the audio must then be
    // kept.
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    if (!envelope.isOk()) {
        logLine(QStringLiteral("[MEETING][BACKFILL] business %1 %2")
                    .arg(json::textOrEmpty(json::at(envelope.body, "resCode")),
                         json::textOrEmpty(json::at(envelope.body, "resMessage"))));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> OfflineAudioBackfillService::flushAllPending()
{
    // An unset hasSession counts as no session.
    if (!m_env.hasSession || !m_env.hasSession())
        co_return;
    // Only the ids are used from this list: each flush loads its meeting again under the lease,
    // since an earlier flush may have changed it meanwhile.
    for (const OfflineAudioMeetingCache &cache : m_env.store.loadAll()) {
        // One meeting's failure is noted and the next one is tried; this pass never fails.
        QString failure;
        try {
            auto flushing = flushMeeting(cache.meetingId);
            const bool sent = co_await flushing;
            if (!sent)
                failure = QStringLiteral("not sent, retried later");
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (ownerGone())
            co_return;
        if (!failure.isEmpty())
            logLine(QStringLiteral("[MEETING][BACKFILL] flushAll skip %1: %2").arg(cache.meetingId, failure));
    }
}

} // namespace vexo
