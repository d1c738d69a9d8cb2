/*
 * Uploads a file or a byte array to the object store in parts, one after the other, and can
 * continue an earlier attempt. ossMultipartResumeUpload drives it: it checks the resume state,
 * opens an upload when it has no id, sends the missing parts and asks the store to assemble them.
 * The persisted state is made from the upload id and the map of done parts. A part enters that map
 * when the store has answered with its ETag, or when its stored ETag still matches the bytes. The
 * exits differ in whether the state is kept for a later attempt or the upload is aborted.
 */
#include "services/upload/oss_multipart_upload.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>

namespace vexo {

namespace {

// The hex MD5 an ETag holds, upper case, without its quotes; empty when it holds none.
QString md5HexOfEtag(const QString &etag)
{
    QString text = etag.trimmed();
    if (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    // An MD5 is 16 bytes, so 32 hex digits. The ETag of an assembled object, with a dash and a
    // part count behind the digits, is longer and gives an empty result.
    if (text.size() != 32 || QByteArray::fromHex(text.toLatin1()).size() != 16)
        return {};
    return text.toUpper();
}

// Whether the store holds the object these parts make: a complete whose answer was lost may
// have assembled it all the same.
QCoro::Task<bool> isAssembledAtStore(OssAuthorisedSender &sender, const OssMultipartJob &job, qint64 length,
                                     const QList<OssMultipartPart> &parts)
{
    const QString expected = ossMultipartObjectEtag(parts);
    // Without an MD5 for each part there is nothing to compare with, so the failure of the
    // complete stands.
    if (expected.isEmpty())
        co_return false;
    OssRequest head{QByteArrayLiteral("HEAD"), job.bucket, job.objectKey, {}, {}};
    auto asking = sender.send(std::move(head), QByteArray(), job.cancel);
    const UploadStep<HttpResponse> answer = co_await std::move(asking);
    if (!answer.ok())
        co_return false;
    const QString size = headerValue(answer.value->headers, QStringLiteral("content-length")).value_or(QString());
    const QString etag = headerValue(answer.value->headers, QStringLiteral("etag")).value_or(QString());
    // Size and ETag must both agree. A missing header reads as empty and counts as no match; the
    // expected ETag carries its quotes, so the header is compared with them in place.
    co_return size.trimmed() == QString::number(length) && etag.trimmed().compare(expected, Qt::CaseInsensitive) == 0;
}

// An answer of the store that says this upload cannot go on (no such upload, bad part, ...):
// resending the same parts later would fail the same way.
bool isFinalRefusal(const UploadFailure &failure)
{
    const int status = failure.status();
    // A 404 is final. A 403, 408 (time-out) or 429 (too many requests) may be answered differently
    // later, as may a 500.
    return status >= 400 && status < 500 && status != 403 && status != 408 && status != 429;
}

OssRequest requestFor(const OssMultipartJob &job, QByteArray method, HttpQuery query, HttpHeaders headers)
{
    return OssRequest{std::move(method), job.bucket, job.objectKey, std::move(query), std::move(headers)};
}

// A 2xx answer other than 200 fails with the step's message and the response.
std::optional<UploadFailure> unless200(const HttpResponse &response, const char *message)
{
    if (response.statusCode == 200)
        return std::nullopt;
    return UploadFailure::of(HttpError{HttpErrorKind::badResponse, QString::fromLatin1(message), {}, response});
}

UploadFailure cancelledFailure(const CancelToken &cancel)
{
    return UploadFailure::of(HttpError{HttpErrorKind::cancelled, cancel.reason(), {}, std::nullopt});
}

QCoro::Task<void> abortUpload(OssAuthorisedSender &sender, const OssMultipartJob &job, const QString &uploadId)
{
    co_await ossAbortMultipartUpload(sender, job.bucket, job.objectKey, uploadId);
}

} // namespace

QCoro::Task<void> ossAbortMultipartUpload(OssAuthorisedSender &sender, QString bucket, QString objectKey, QString uploadId)
{
    // An empty id means that no upload was opened under this key, so no request is sent.
    if (uploadId.isEmpty())
        co_return;
    OssRequest request{QByteArrayLiteral("DELETE"), bucket, objectKey, {{QStringLiteral("uploadId"), uploadId}}, {}};
    const CancelTokenPtr fresh = CancelToken::create();
    auto sending = sender.send(std::move(request), QByteArray(), fresh);
    const UploadStep<HttpResponse> answer = co_await std::move(sending);
    if (!answer.ok())
        qWarning().noquote() << QStringLiteral("[OSS] abort multipart failed key=%1: %2").arg(objectKey, answer.failure.message);
}

void reportOssMultipartFileProgress(qint64 base, qint64 total, const std::function<void(qint64, qint64)> &handler,
                                    qint64 sent, qint64 expected)
{
    if (total <= 0 || !handler)
        return;
    // The inner max keeps the upper bound from falling below 0, as std::clamp needs. With base 10,
    // total 25, expected 5 and sent 7, the part counts as 5 and the handler gets (15, 25).
    const qint64 part = std::clamp<qint64>(sent, 0, std::max<qint64>(expected, 0));
    handler(std::clamp<qint64>(base + part, 0, total), total);
}

qint64 ossDonePartBytes(const QList<int> &partNumbers, qint64 partSize, qint64 fileLength)
{
    qint64 sum = 0;
    for (const int n : partNumbers)
        sum += std::max<qint64>(0, std::min(fileLength, n * partSize) - (n - 1) * partSize);
    return sum;
}

QByteArray ossCompleteMultipartDocument(const QList<OssMultipartPart> &parts)
{
    QByteArray document;
    QXmlStreamWriter writer(&document);
    writer.writeStartDocument();
    // The writer's automatic formatting is off, so each line break is written by hand.
    writer.writeCharacters(QStringLiteral("\n"));
    writer.writeStartElement(QStringLiteral("CompleteMultipartUpload"));
    writer.writeCharacters(QStringLiteral("\n"));
    // Parts are written in the order given. The upload takes them from a QMap, so they come in
    // ascending part number.
    for (const OssMultipartPart &part : parts) {
        QString etag = part.etag.trimmed();
        if (!etag.startsWith(QLatin1Char('"')))
            etag = QLatin1Char('"') + etag + QLatin1Char('"');
        writer.writeStartElement(QStringLiteral("Part"));
        writer.writeTextElement(QStringLiteral("PartNumber"), QString::number(part.number));
        writer.writeTextElement(QStringLiteral("ETag"), etag);
        writer.writeEndElement();
        writer.writeCharacters(QStringLiteral("\n"));
    }
    writer.writeEndElement();
    writer.writeCharacters(QStringLiteral("\n"));
    return document;
}

bool ossEtagMatchesBytes(const QString &etag, const QByteArray &bytes)
{
    // An ETag that holds no MD5 matches no bytes, so a resumed upload sends its part again.
    const QString hex = md5HexOfEtag(etag);
    return !hex.isEmpty()
        && hex == QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString ossMultipartObjectEtag(const QList<OssMultipartPart> &parts)
{
    QByteArray digests;
    for (const OssMultipartPart &part : parts) {
        const QString hex = md5HexOfEtag(part.etag);
        if (hex.isEmpty())
            return {};
        // The binary digests are joined, not their hex text: three parts give 48 bytes, and the
        // MD5 of those gets the suffix -3.
        digests += QByteArray::fromHex(hex.toLatin1());
    }
    if (parts.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(digests, QCryptographicHash::Md5).toHex().toUpper();
    return QStringLiteral("\"%1-%2\"").arg(QString::fromLatin1(digest)).arg(parts.size());
}

QCoro::Task<QList<int>> ossPartsMatchingFile(QString filePath, QList<OssMultipartPart> parts, qint64 partSize,
                                             qint64 fileLength)
{
    // Up to 500 MiB to read and hash: never on the window's thread.
    QFuture<QList<int>> hashing = QtConcurrent::run([filePath, parts, partSize, fileLength] {
        QList<int> matching;
        QFile file(filePath);
        // A file that cannot be opened gives an empty list, so none of the stored parts is kept.
        if (partSize < 1 || !file.open(QIODevice::ReadOnly))
            return matching;
        for (const OssMultipartPart &part : parts) {
            const qint64 offset = (part.number - 1) * partSize;
            const qint64 size = std::min(partSize, fileLength - offset);
            // A part number beyond the end of the file leaves no bytes: with a length of 12 and a
            // part size of 5, part 4 starts at 15 and its size is -3.
            if (size <= 0 || !file.seek(offset))
                continue;
            if (ossEtagMatchesBytes(part.etag, file.read(size)))
                matching.append(part.number);
        }
        return matching;
    });
    // Suspends until the worker is done. The lambda holds copies of its inputs, so the worker uses
    // nothing of this coroutine's frame.
    co_return co_await hashing;
}

QCoro::Task<QList<int>> ossPartsMatchingBytes(QByteArray bytes, QList<OssMultipartPart> parts, qint64 partSize)
{
    // Up to a gap's hours of audio to hash: never on the window's thread.
    QFuture<QList<int>> hashing = QtConcurrent::run([bytes, parts, partSize] {
        QList<int> matching;
        for (const OssMultipartPart &part : parts) {
            const qint64 offset = (part.number - 1) * partSize;
            const qint64 size = std::min(partSize, qint64(bytes.size()) - offset);
            if (partSize < 1 || size <= 0)
                continue;
            // The raw view hashes the part in place without copying it; the lambda's own bytes
            // keep the data alive meanwhile.
            if (ossEtagMatchesBytes(part.etag, QByteArray::fromRawData(bytes.constData() + offset, size)))
                matching.append(part.number);
        }
        return matching;
    });
    co_return co_await hashing;
}

QString ossUploadIdFromInitiateAnswer(const QByteArray &body)
{
    QXmlStreamReader reader(body);
    // atEnd() also turns true on a parse error, so a malformed answer ends the loop and gives an
    // empty id.
    while (!reader.atEnd()) {
        reader.readNext();
        // name() is the local name, so a namespace prefix on the element makes no difference.
        if (reader.isStartElement() && reader.name() == QLatin1String("UploadId"))
            return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    return {};
}

QCoro::Task<std::optional<OssMultipartFailure>> ossMultipartResumeUpload(OssAuthorisedSender &sender, OssMultipartJob job)
{
    const QFileInfo info(job.bytes ? QString() : job.filePath);
    const qint64 length = job.bytes ? job.bytes->size() : (info.exists() ? info.size() : 0);
    // A missing file has length 0 and ends here too. Nothing is aborted, and a stored state is
    // kept.
    if (length < 1)
        co_return OssMultipartFailure{UploadFailure::of(QStringLiteral("empty_file")), true};
    // Bytes in memory have no time: their parts' hashes alone say whether they are the same.
    const qint64 modifiedMs = job.bytes ? 0 : info.lastModified().toMSecsSinceEpoch();

    // A stored part size below the minimum is replaced by the default. The check that follows then
    // sees that the sizes differ and drops the state, because its part numbers stand for other
    // offsets: a stored 1'000 becomes 5'242'880, which is not 1'000.
    qint64 partSize = job.resume ? job.resume->partSize : kOssPartSize;
    if (partSize < kOssMinimumPartSize)
        partSize = kOssPartSize;
    if (job.resume
        && (job.resume->objectKey != job.objectKey || job.resume->partSize != partSize
            || !job.resume->matchesFile(length, modifiedMs))) {
        // Parts of another file (or layout) would assemble a wrong object: give that upload up.
        const QString staleUploadId = job.resume->objectKey == job.objectKey ? job.resume->uploadId : QString();
        job.resume.reset();
        // The abort names the job's object key, so an id stored for another key is passed as empty
        // and nothing is sent. The id was copied out before the reset, which destroys the state.
        co_await abortUpload(sender, job, staleUploadId);
    }

    QString uploadId = job.resume ? job.resume->uploadId : QString();
    // Sorted by part number, which gives the saved state and the completion document their order.
    QMap<int, QString> done;
    if (job.resume && !job.resume->parts.isEmpty()) {
        // A file of the same size and time may hold other bytes (a copy that kept its time): only
        // parts whose bytes still hash to their ETag are kept; the others are sent again.
        auto checking = job.bytes ? ossPartsMatchingBytes(*job.bytes, job.resume->parts, partSize)
                                  : ossPartsMatchingFile(job.filePath, job.resume->parts, partSize, length);
        const QList<int> matching = co_await std::move(checking);
        for (const OssMultipartPart &part : job.resume->parts) {
            if (matching.contains(part.number))
                done.insert(part.number, part.etag);
        }
    }
    // A failure the store will keep refusing, or any failure of an upload nobody can resume,
    // ends the upload at the store.
    const auto finalFailure = [&](UploadFailure failure) -> QCoro::Task<OssMultipartFailure> {
        // uploadId is read through the reference when the failure happens, so an upload opened
        // further down is the one aborted. While it is still empty, the abort sends nothing.
        co_await abortUpload(sender, job, uploadId);
        co_return OssMultipartFailure{std::move(failure), false};
    };
    const auto resumable = [&](UploadFailure failure) -> QCoro::Task<OssMultipartFailure> {
        if (!job.resumable)
            co_return co_await finalFailure(std::move(failure));
        co_return OssMultipartFailure{std::move(failure), true};
    };
    // Sorts a failed request by its status: a 404 goes to finalFailure, a 500 to resumable, which
    // itself turns to finalFailure when the job cannot be resumed.
    const auto refused = [&](UploadFailure failure) -> QCoro::Task<OssMultipartFailure> {
        if (isFinalRefusal(failure))
            co_return co_await finalFailure(std::move(failure));
        co_return co_await resumable(std::move(failure));
    };
    // Rounded up: 12 MiB in parts of 5 MiB makes two full parts and a last one of 2 MiB, so 3.
    const qint64 partCount = length / partSize + (length % partSize ? 1 : 0);
    const auto stateNow = [&] {
        OssMultipartPersistedState state{uploadId, job.objectKey, partSize, {}, length, modifiedMs};
        for (auto it = done.cbegin(); it != done.cend(); ++it)
            state.parts.append({it.key(), it.value()});
        return state;
    };
    // Writing the state syncs it to disk: it is written while the next part goes out, not
    // between two parts, and on every way out.
    bool stateUnsaved = false;
    // Does nothing when no part was added since the last call, so it can be called at each step
    // and again on the way out.
    const auto saveState = [&] {
        if (stateUnsaved && job.stateSink)
            job.stateSink(stateNow());
        stateUnsaved = false;
    };
    // Declared after uploadId and done, so it runs before they are destroyed. The sink's last call
    // therefore comes before the caller gets the result, keepState included.
    const auto saveOnExit = qScopeGuard(saveState);

    // Unbuffered: each part is read straight into its buffer, not through Qt's read buffer.
    QFile file(job.filePath);
    if (!job.bytes && !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        UploadFailure failure = UploadFailure::of(QStringLiteral("multipart_read_mismatch"));
        co_return co_await resumable(std::move(failure));
    }
    // The part buffers go round: one going out, one read ahead, one the sender is letting go of. A
    // fresh buffer for each part would be fresh pages from the system each time, until the
    // allocator learns to keep blocks of that size (the first 100 MiB went 20-30 % slower).
    std::array<QByteArray, 3> buffers;
    const auto freeBuffer = [&]() -> QByteArray & {
        for (QByteArray &buffer : buffers) {
            // A detached buffer shares its block with no one and can be refilled in place; writing
            // to one still held elsewhere would first copy it. A null buffer has no block yet and
            // is filled by partBytes.
            if (buffer.isNull() || buffer.isDetached())
                return buffer;
        }
        // Every one still held elsewhere: the first is left to its holder and made anew.
        buffers[0] = QByteArray();
        return buffers[0];
    };
    const auto partBytes = [&](int n) -> std::optional<QByteArray> {
        const qint64 offset = (n - 1) * partSize;
        const qint64 size = std::min(partSize, length - offset);
        // A job with bytes in memory takes a slice of them and uses neither the file nor the
        // buffers.
        if (job.bytes)
            return job.bytes->mid(offset, size);
        QByteArray &bytes = freeBuffer();
        // A resize within the capacity keeps the block, so the shorter last part fits into a
        // buffer made for a full one. A new block is left uninitialised because the read
        // overwrites it.
        if (bytes.capacity() < size)
            bytes = QByteArray(size, Qt::Uninitialized);
        else
            bytes.resize(size);
        const qint64 read = file.seek(offset) ? file.read(bytes.data(), size) : -1;
        // The copy returned shares the buffer's block, which keeps freeBuffer from handing it out
        // again until its holders let go. A failed seek or a short read gives no part.
        return read == size ? std::optional(bytes) : std::nullopt;
    };
    // With parts 1, 2 and 4 done, nextToSend(0) is 3 and nextToSend(3) is 5. A result above
    // partCount means that no part is left.
    const auto nextToSend = [&](int after) {
        int n = after + 1;
        while (n <= partCount && done.contains(n))
            ++n;
        return n;
    };
    // The next part is read while this one goes out, so the store never waits for the disk.
    std::optional<QByteArray> readAhead;
    // Part numbers start at 1, so 0 matches none of them.
    int readAheadNumber = 0;

    if (uploadId.isEmpty()) {
        if (job.cancel && job.cancel->isCancelled()) {
            auto ending = resumable(cancelledFailure(*job.cancel));
            co_return co_await std::move(ending);
        }
        OssRequest initiate = requestFor(job, QByteArrayLiteral("POST"), {{QStringLiteral("uploads"), QString()}},
                                         {{QStringLiteral("content-type"), job.contentType}});
        // The store opens the upload once it has the request: a cancel now waits a little for
        // the answer, so the upload id it brings can be aborted.
        const CancelTokenPtr openingToken = CancelToken::create();
        if (job.cancel) {
            // openingToken is the context of both the connection and the timer, so neither lambda
            // runs once it is destroyed, and the raw pointer is not used after that.
            QObject::connect(job.cancel.get(), &CancelToken::cancelled, openingToken.get(),
                             [token = openingToken.get(), reason = job.cancel] {
                                 QTimer::singleShot(kInitiateAnswerGraceMs, token,
                                                    [token, reason] { token->cancel(reason->reason()); });
                             });
        }
        auto opening = sender.send(std::move(initiate), QByteArray(), openingToken);
        // A QCoro task starts when it is called, so the opening is already under way and the first
        // missing part is read during the wait.
        if (const int first = nextToSend(0); first <= partCount) {
            readAhead = partBytes(first);
            readAheadNumber = first;
        }
        UploadStep<HttpResponse> opened = co_await std::move(opening);
        // Looked at before the answer itself: if the store did open an upload within the grace
        // time, its id is read here and aborted. Without an id the abort does nothing. No state of
        // this upload has reached the sink yet.
        if (job.cancel && job.cancel->isCancelled()) {
            const QString openedId = opened.ok() && opened.value->statusCode == 200
                                         ? ossUploadIdFromInitiateAnswer(opened.value->rawBody)
                                         : QString();
            auto aborting = abortUpload(sender, job, openedId);
            co_await std::move(aborting);
            co_return OssMultipartFailure{cancelledFailure(*job.cancel), false};
        }
        if (!opened.ok())
            co_return co_await resumable(std::move(opened.failure));
        if (auto failure = unless200(*opened.value, "initiate_multipart_failed"))
            co_return co_await resumable(std::move(*failure));
        uploadId = ossUploadIdFromInitiateAnswer(opened.value->rawBody);
        if (uploadId.isEmpty()) {
            UploadFailure failure = UploadFailure::of(QStringLiteral("multipart_init_no_upload_id"));
            co_return co_await resumable(std::move(failure));
        }
        // The new id is worth saving before a part is done: the state goes to the sink once the
        // first part is on its way.
        stateUnsaved = true;
    }

    const auto doneBytes = [&] { return ossDonePartBytes(done.keys(), partSize, length); };
    // A resumed upload starts its progress at the bytes the store already has, not at 0.
    if (job.onProgress)
        job.onProgress(doneBytes(), length);

    for (int n = 1; n <= partCount; ++n) {
        if (job.cancel && job.cancel->isCancelled()) {
            auto ending = resumable(cancelledFailure(*job.cancel));
            co_return co_await std::move(ending);
        }
        if (done.contains(n))
            continue;
        const qint64 size = std::min(partSize, length - (n - 1) * partSize);
        // Takes the part read during the last wait and empties the slot. A failed read ahead comes
        // out as empty here and is not tried again. An upload resumed with its id had no opening
        // to wait for, so its first missing part is read on the spot.
        std::optional<QByteArray> read = readAheadNumber == n ? std::exchange(readAhead, std::nullopt) : partBytes(n);
        if (!read) {
            UploadFailure mismatch = UploadFailure::of(QStringLiteral("multipart_read_mismatch"));
            // A file that opened but does not give the part's full size ends the upload for good,
            // unlike one that could not be opened above.
            co_return co_await finalFailure(std::move(mismatch));
        }
        QByteArray bytes = std::move(*read);

        const qint64 base = doneBytes();
        const auto progress = [&job, base, length, size](qint64 sent, qint64 expected) {
            // An expected size below 1 is replaced by the part's own; the clamp in the reporter
            // would otherwise hold the progress at base until the part is done.
            reportOssMultipartFileProgress(base, length, job.onProgress, sent, expected < 1 ? size : expected);
        };
        OssRequest part = requestFor(job, QByteArrayLiteral("PUT"),
                                     {{QStringLiteral("partNumber"), QString::number(n)}, {QStringLiteral("uploadId"), uploadId}},
                                     {{QStringLiteral("content-length"), QString::number(size)}});
        // The bytes are moved in, so this loop keeps no share of the buffer and it becomes free
        // when the sender lets go.
        auto sending = sender.send(std::move(part), std::move(bytes), job.cancel, progress);
        // Saves the parts finished before this one: while part 3 goes out, the state names parts 1
        // and 2, so an end of the process after that costs part 3 and not the earlier ones.
        saveState();
        if (const int next = nextToSend(n); next <= partCount) {
            readAhead = partBytes(next);
            readAheadNumber = next;
        }
        UploadStep<HttpResponse> sent = co_await std::move(sending);
        if (!sent.ok())
            co_return co_await refused(std::move(sent.failure));
        if (auto failure = unless200(*sent.value, "upload_part_failed"))
            co_return co_await resumable(std::move(*failure));
        const QString etag = headerValue(sent.value->headers, QStringLiteral("etag")).value_or(QString());
        // The completion document needs the ETag of each part, so a part without one does not
        // count as done.
        if (etag.isEmpty()) {
            UploadFailure failure = UploadFailure::of(QStringLiteral("upload_part_no_etag"));
            co_return co_await resumable(std::move(failure));
        }
        done.insert(n, etag);
        if (job.onProgress)
            job.onProgress(doneBytes(), length);
        stateUnsaved = true;
    }
    file.close();

    // An object assembled from fewer parts than the file has would lack bytes, so the count is
    // checked before the store is asked to assemble.
    if (done.size() != partCount) {
        UploadFailure failure = UploadFailure::of(QStringLiteral("multipart_incomplete_parts"));
        co_return co_await finalFailure(std::move(failure));
    }
    const QByteArray document = ossCompleteMultipartDocument(stateNow().parts);
    OssRequest complete = requestFor(job, QByteArrayLiteral("POST"), {{QStringLiteral("uploadId"), uploadId}},
                                     {{QStringLiteral("content-type"), QStringLiteral("application/xml")},
                                      {QStringLiteral("content-length"), QString::number(document.size())}});
    auto completing = sender.send(std::move(complete), document, job.cancel);
    // Saves the last part while the completion is under way. If that fails in a way that keeps the
    // state, the next attempt finds its parts done and, when their bytes still match, goes
    // straight to completing.
    saveState();
    UploadStep<HttpResponse> completed = co_await std::move(completing);
    if (!completed.ok()) {
        // A cancel skips the look at the store, since that request would use the same cancelled
        // token. Other failures, a 404 included, may come after the object was assembled, and then
        // the upload counts as done.
        if (!completed.failure.isCancelled()) {
            auto checking = isAssembledAtStore(sender, job, length, stateNow().parts);
            if (co_await std::move(checking))
                co_return std::nullopt;
        }
        co_return co_await refused(std::move(completed.failure));
    }
    if (auto failure = unless200(*completed.value, "complete_multipart_failed"))
        co_return co_await resumable(std::move(*failure));
    co_return std::nullopt;
}

} // namespace vexo
