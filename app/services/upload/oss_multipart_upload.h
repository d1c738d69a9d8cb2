#pragma once

#include "services/upload/oss_authorised_sender.h"
#include "services/upload/upload_multipart_state.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

inline constexpr qint64 kOssPartSize = 5'242'880;
inline constexpr qint64 kOssMinimumPartSize = 102'400;
// How long a cancelled upload still waits for the answer that opens it, to abort what it opened.
inline constexpr int kInitiateAnswerGraceMs = 5'000;

// One resumable multipart upload of a file.
struct OssMultipartJob
{
    QString bucket;
    QString objectKey;
    QString contentType;
    QString filePath;
    CancelTokenPtr cancel;
    // Called with every new state: after the upload is opened and after each part.
    std::function<void(const OssMultipartPersistedState &)> stateSink;
    // Called with (uploaded bytes, file length).
    std::function<void(qint64, qint64)> onProgress;
    std::optional<OssMultipartPersistedState> resume;
    // False when no later attempt can resume this upload (its object key is new every time): any
    // failure after opening then aborts it at the store.
    bool resumable = true;
    // Bytes held in memory to send instead of the file's (audio the disk refused); filePath then
    // only names them.
    std::optional<QByteArray> bytes = std::nullopt;
};

// How a multipart upload ended when it failed: keepState says whether a later attempt may resume
// from the stored parts; an upload that failed for good has been aborted at the store.
struct OssMultipartFailure
{
    UploadFailure failure;
    bool keepState = true;
};

// Uploads the file in parts, skipping the parts the resume state holds when it belongs to the
// same object, part size and file (size and modification time) and each part's bytes still hash
// to its ETag; a part that does not is sent again. A stale state's upload is aborted. A complete
// that fails is checked against the stored object before the upload counts as failed. Fails with "empty_file", "multipart_init_no_upload_id", "multipart_read_mismatch",
// "multipart_incomplete_parts", "upload_part_no_etag", "initiate_multipart_failed",
// "upload_part_failed", "complete_multipart_failed" or the HTTP client's error.
QCoro::Task<std::optional<OssMultipartFailure>> ossMultipartResumeUpload(OssAuthorisedSender &sender, OssMultipartJob job);

// Aborts an open upload at the store, so its parts do not stay there; a failure is only logged.
// Uses a token of its own: it also runs after the upload's token was cancelled.
QCoro::Task<void> ossAbortMultipartUpload(OssAuthorisedSender &sender, QString bucket, QString objectKey, QString uploadId);

// (base + sent clamped to 0..max(expected, 0)) clamped to 0..total, then handler(uploaded, total);
// nothing when total is not positive.
void reportOssMultipartFileProgress(qint64 base, qint64 total, const std::function<void(qint64, qint64)> &handler,
                                    qint64 sent, qint64 expected);
// Bytes covered by the done part numbers.
[[nodiscard]] qint64 ossDonePartBytes(const QList<int> &partNumbers, qint64 partSize, qint64 fileLength);
// The completion document, one element per line.
[[nodiscard]] QByteArray ossCompleteMultipartDocument(const QList<OssMultipartPart> &parts);
// The text of the first UploadId element, trimmed; empty when there is none.
[[nodiscard]] QString ossUploadIdFromInitiateAnswer(const QByteArray &body);
// Whether a part's ETag (its MD5, in quotes) is that of these bytes.
[[nodiscard]] bool ossEtagMatchesBytes(const QString &etag, const QByteArray &bytes);
// The ETag the store gives the object assembled from these parts: the MD5 over the parts' binary
// MD5s, "-" and the part count. Empty when a part's ETag is no MD5.
[[nodiscard]] QString ossMultipartObjectEtag(const QList<OssMultipartPart> &parts);
// The part numbers of the file whose bytes match their stored ETags, hashed on a worker thread.
QCoro::Task<QList<int>> ossPartsMatchingFile(QString filePath, QList<OssMultipartPart> parts, qint64 partSize,
                                             qint64 fileLength);
// The same for bytes held in memory.
QCoro::Task<QList<int>> ossPartsMatchingBytes(QByteArray bytes, QList<OssMultipartPart> parts, qint64 partSize);

} // namespace vexo
