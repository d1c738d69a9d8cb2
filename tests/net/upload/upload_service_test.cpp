/*
 * Drives the upload service end to end against an in-process gateway whose object store keeps what
 * it is sent and can be told to misbehave. A test writes a file, injects a fault or arms a cancel,
 * uploads through the fixture's helper, then checks the returned links, the bytes held by the
 * store and the log of requests that arrived. Services are built anew per upload, so resume state
 * and cached credentials pass between attempts through objects the fixture owns. Request counts
 * run from the last clearing of the log, which has to come before the attempt being counted.
 */
#include "services/upload/oss_multipart_upload.h"
#include "services/upload/oss_signed_url_service.h"
#include "services/upload/upload_names.h"
#include "tests/net/upload/upload_test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUrlQuery>

using namespace vexo;
using vexo::gateway::ObjectStoreState;

namespace {

class UploadServiceTest : public test::UploadFixture
{
protected:
    std::optional<PresignResult> upload(const QString &path, const QString &name, UploadOptions options = {},
                                        const QString &type = QStringLiteral("application/octet-stream"))
    {
        // The service stays on this stack frame until run has the result, so the upload cannot
        // outlive it. A second call gets a new service and can resume only from what the fixture's
        // shared objects kept.
        UploadService service = makeService();
        return run(service.uploadFile(type, name, path, std::move(options)));
    }
    // The stored object an upload's reference names.
    std::optional<QByteArray> storedBytes(const std::optional<PresignResult> &result)
    {
        // A failed upload gives nullopt, which compares unequal even to the bytes of an empty
        // file, so it cannot slip through a byte comparison.
        return result ? store().objectForReference(result->objectUrl) : std::nullopt;
    }
};

} // namespace

TEST_F(UploadServiceTest, FilesUpToTheLimitGoUpInOneSignedPut)
{
    // The limit is inclusive: a file of exactly this size still goes up in one request, and the
    // multipart test below shows that one more byte changes the path.
    const QString path = writeFile("limit.bin", UploadService::kSinglePutLimit);
    QList<double> progress;
    const auto result = upload(path, "limit.bin", {.onProgress = [&](double f) { progress.append(f); }});
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::put), 1);
    EXPECT_EQ(objectRequests(Kind::initiate), 0);
    EXPECT_EQ(storedBytes(result), bytesOf(path));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);

    // objectUrl is the bare reference that splits into bucket and key, while getUrl carries the
    // signature. The key found here is also needed below to pick the put out of the request log.
    const auto object = upload_names::parseObjectReference(result->objectUrl);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->bucket, ObjectStoreState::kBucket);
    // The session user's id is a folder within the key; removal of stored objects is confined to
    // that folder.
    EXPECT_TRUE(object->key.startsWith("quarnasst/quarn/chat/u-up/")) << object->key.toStdString();
    // Signed path-style on the stand-in's own https address, as its store checks them.
    EXPECT_TRUE(result->getUrl.startsWith(gateway().tlsBaseUrl().toString() + "/" + ObjectStoreState::kBucket + "/"))
        << result->getUrl.toStdString();
    EXPECT_TRUE(result->getUrl.contains("Signature="));
    EXPECT_FALSE(result->thumbnailUrl) << "no picture, no thumbnail";
    const auto presign = gateway().requestsTo("/quarnasst-management/api/v0/sts/presigned-access-url");
    ASSERT_EQ(presign.size(), 1);
    // A style in the signing request asks for a resized picture, so a plain file must not send
    // one; the thumbnail test checks the opposite case.
    EXPECT_FALSE(presign[0].bodyObject().contains("style"));

    // The put carries the store's headers and the content type the caller gave.
    const auto puts = gateway().requestsTo("/" + ObjectStoreState::kBucket + "/" + object->key);
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(puts[0].value("x-oss-forbid-overwrite"), "false");
    EXPECT_EQ(puts[0].value("x-oss-object-acl"), "default");
    EXPECT_EQ(puts[0].value("x-oss-storage-class"), "Standard");
}

// The part buffers are used again from part to part: each part of a file whose parts all differ
// lands where it belongs, the short last one too, however the sends and reads overlap.
TEST_F(UploadServiceTest, AFileOfManyDifferentPartsAssemblesTheSameBytes)
{
    // Parts are as long as the single-put limit, so five full ones and a last one of 4321 bytes
    // make six. If the part size ever parts from that limit, the count and the slices below no
    // longer fit.
    constexpr qint64 kPart = UploadService::kSinglePutLimit;
    const QString path = dir.filePath(QStringLiteral("parts.bin"));
    {
        // The inner scope closes the file, which flushes it, before the upload opens it for
        // reading.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int part = 0; part < 6; ++part) {
            // writeFile would not do here: it repeats a block of 65,536 bytes, and a full part of
            // 5,242,880 bytes is exactly 80 of them, so two swapped parts would look the same.
            QByteArray bytes(part == 5 ? 4321 : kPart, Qt::Uninitialized);
            // The part number shifts the pattern by 53, so the parts start with 0, 53, 106, 159,
            // 212 and 9 (265 & 0xff). The i / 4096 term adds one more every 4096 bytes, which
            // makes neighbouring blocks inside a part differ as well.
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7 + part * 53 + i / 4096) & 0xff);
            file.write(bytes);
        }
    }
    const auto result = upload(path, "parts.bin", {.stableUploadKey = path});
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::part), 6);
    const std::optional<QByteArray> stored = storedBytes(result);
    ASSERT_TRUE(stored);
    const QByteArray local = bytesOf(path);
    ASSERT_EQ(stored->size(), local.size());
    // Comparing slice by slice names the part that went wrong, and EXPECT_TRUE over == keeps a
    // failure from printing megabytes of bytes.
    for (int part = 0; part < 6; ++part)
        EXPECT_TRUE(stored->mid(part * kPart, kPart) == local.mid(part * kPart, kPart)) << "part " << part + 1;
}

TEST_F(UploadServiceTest, OneByteMoreUsesMultipartAndAssemblesTheSameBytes)
{
    const QString path = writeFile("over.bin", UploadService::kSinglePutLimit + 1);
    const auto result = upload(path, "over.bin", {.stableUploadKey = path});
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::put), 0);
    EXPECT_EQ(objectRequests(Kind::initiate), 1);
    // The file splits into one full part and a second part of a single byte, the smallest
    // remainder there can be.
    EXPECT_EQ(objectRequests(Kind::part), 2);
    EXPECT_EQ(objectRequests(Kind::complete), 1);
    EXPECT_EQ(storedBytes(result), bytesOf(path));
    EXPECT_FALSE(makeService().resumeStates().load(path)) << "a finished upload leaves no resume state";
}

TEST_F(UploadServiceTest, EveryUploadsSignedLinkFetchesItsBytes)
{
    struct Case
    {
        const char *name;
        qint64 size;
        const char *type;
        QSize picture; // a PNG of this size in place of plain bytes
    };
    const Case cases[] = {
        {"one put", 4096, "audio/mpeg", {}},
        {"multipart", UploadService::kSinglePutLimit + 1, "audio/wav", {}},
        {"a picture with its thumbnail", 0, "image/png", {640, 480}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("link%1.bin").arg(index);
        // A seed per case gives the plain files different bytes, so a link that led to another
        // case's object would fail the comparison. For the picture case the empty file only
        // provides the path that the PNG is saved over.
        QString path = writeFile(name, c.size, char('c' + index++));
        // A default QSize is -1 by -1 and so not valid, which is how the plain cases are told from
        // the picture.
        if (c.picture.isValid()) {
            QImage image(c.picture, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            ASSERT_TRUE(image.save(path, "png"));
        }
        const auto result = upload(path, name, {.stableUploadKey = name}, QString::fromLatin1(c.type));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->thumbnailUrl.has_value(), c.picture.isValid());
        const QString target = dir.filePath(name + QStringLiteral(".fetched"));
        ASSERT_TRUE(result->getUrl.startsWith(QLatin1String("https://"))) << result->getUrl.toStdString();
        const HttpResult fetched = run(http().download(result->getUrl, target));
        ASSERT_TRUE(fetched.ok()) << result->getUrl.toStdString();
        EXPECT_EQ(bytesOf(target), bytesOf(path));
        if (!result->thumbnailUrl)
            continue;
        // The thumbnail link gives the picture 200 pixels wide, proportions kept.
        ASSERT_TRUE(result->thumbnailUrl->startsWith(QLatin1String("https://")));
        const QString thumbnail = dir.filePath(name + QStringLiteral(".thumb"));
        ASSERT_TRUE(run(http().download(*result->thumbnailUrl, thumbnail)).ok());
        const QImage small(thumbnail, "png");
        // The height follows from the width: 480 * 200 / 640 = 150.
        EXPECT_EQ(small.size(), QSize(200, 150));
        // The picture is one flat colour, so its middle pixel has to keep that exact colour
        // through the scaling.
        EXPECT_EQ(small.pixelColor(100, 75), QColor(Qt::darkGreen));
    }

    // A link whose signature was tampered with is refused by the store.
    const QString path = writeFile("tampered.bin", 100);
    const auto result = upload(path, "tampered.bin");
    ASSERT_TRUE(result);
    QUrl tampered(result->getUrl);
    QUrlQuery query(tampered);
    query.removeQueryItem(QStringLiteral("Expires"));
    // The new expiry still lies in the future, so a store that looked at the time alone would
    // accept the link. The refusal has to come from the signature, which covers Expires.
    query.addQueryItem(QStringLiteral("Expires"), QString::number(QDateTime::currentSecsSinceEpoch() + 99'999));
    tampered.setQuery(query);
    const HttpResult refused = run(http().download(tampered.toString(QUrl::FullyEncoded), dir.filePath("t.fetched")));
    // The error must carry a response: the store answered and said no, as opposed to a connection
    // that failed.
    ASSERT_TRUE(refused.error && refused.error->response);
    EXPECT_EQ(refused.error->response->statusCode, 403);
}

TEST_F(UploadServiceTest, TheLoopbackCertificateIsTrustedOnlyWhenNamed)
{
    // The upload runs while the fixture's certificate variable is still set, so only the download
    // below is put to the test.
    const QString path = writeFile("trust.bin", 100);
    const auto result = upload(path, "trust.bin");
    ASSERT_TRUE(result);
    // The download uses a manager of its own, made after the variable is gone, so that what the
    // fixture's manager already trusts plays no part. TearDown unsets the variable a second time,
    // which does no harm.
    qunsetenv(kExtraCaFileVariable);
    HttpManager unnamed([this] { return config(); }, {});
    const HttpResult fetched = run(unnamed.download(result->getUrl, dir.filePath("u.fetched")));
    ASSERT_FALSE(fetched.ok()) << "the system's trust alone does not take the stand-in's certificate";
    EXPECT_FALSE(fetched.error->response.has_value()) << "refused in the handshake, before any answer";
}

TEST_F(UploadServiceTest, PicturesGetAThumbnailAndNoSessionUploadsNothing)
{
    // These are patterned bytes and no real picture: the thumbnail link is given on the content
    // type the caller states, without a look at the file's contents.
    const QString path = writeFile("cat.png", 2048);
    const auto result = upload(path, "cat.png", {}, "image/png");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->thumbnailUrl);
    EXPECT_TRUE(result->thumbnailUrl->contains("x-oss-process=image/resize,w_200"));
    EXPECT_EQ(gateway().requestsTo("/quarnasst-management/api/v0/sts/presigned-access-url")[0].bodyObject().value("style"),
              "image/resize,w_200");

    gateway().clearRequestLog();
    // The service asks for the user through a callback that reads this field, so clearing it signs
    // the next upload out. The empty log then shows that it stops before it even asks for
    // credentials.
    sessionUser.reset();
    EXPECT_FALSE(upload(path, "cat.png", {}, "image/png"));
    EXPECT_TRUE(gateway().requestLog().isEmpty());
    // Signed in again, so that the next failure comes from the missing file and not from the
    // missing user.
    sessionUser = "u-up";
    EXPECT_FALSE(upload(dir.filePath("missing.png"), "missing.png", {}, "image/png"));
}

TEST_F(UploadServiceTest, ObjectStoreFaultsFailTheUploadOrAreRecovered)
{
    struct Case
    {
        const char *name;
        // The values run in the order action, kind, count, status, delay in milliseconds, part
        // number. For example {drop, part, 1, 0, 0, 2} drops one request for part 2.
        Fault fault;
        qint64 size;
        bool succeeds;
    };
    // Two full parts of 5,242,880 bytes and a last one of 1,514,240 make three part requests; the
    // small size stays a single put.
    const qint64 big = 12'000'000;
    const qint64 small = 4096;
    // The count decides the outcome: one 403 is met with a new key and another try, a second one
    // ends the upload. A 2xx other than the expected code, or an answer without the ETag or upload
    // id that later steps need, fails the upload too.
    const Case cases[] = {
        {"403 once on a put refreshes the key", {Fault::Action::forbidden, Kind::put, 1}, small, true},
        {"403 twice on a put fails", {Fault::Action::forbidden, Kind::put, 2}, small, false},
        {"403 once on a part refreshes the key", {Fault::Action::forbidden, Kind::part, 1}, big, true},
        {"403 once on initiate", {Fault::Action::forbidden, Kind::initiate, 1}, big, true},
        {"403 once on complete", {Fault::Action::forbidden, Kind::complete, 1}, big, true},
        {"403 twice on a part fails", {Fault::Action::forbidden, Kind::part, 2}, big, false},
        {"a part without ETag", {Fault::Action::noEtag, Kind::part, 1}, big, false},
        {"another 2xx on a put", {Fault::Action::status, Kind::put, 1, 204}, small, false},
        {"another 2xx on initiate", {Fault::Action::status, Kind::initiate, 1, 201}, big, false},
        {"another 2xx on a part", {Fault::Action::status, Kind::part, 1, 204}, big, false},
        {"another 2xx on complete", {Fault::Action::status, Kind::complete, 1, 202}, big, false},
        // Qt sends an idempotent request once more when its connection drops before an answer.
        {"a connection dropped once mid-part", {Fault::Action::drop, Kind::part, 1, 0, 0, 2}, big, true},
        {"a connection dropped twice mid-part", {Fault::Action::drop, Kind::part, 2, 0, 0, 2}, big, false},
        {"a dropped put", {Fault::Action::drop, Kind::put, 2}, small, false},
        {"initiate without UploadId", {Fault::Action::noUploadId, Kind::initiate, 1}, big, false},
        {"slow answers", {Fault::Action::delay, Kind::any, 3, 0, 300}, big, true},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults that a failing case did not use up would otherwise strike the next one.
        store().clearFaults();
        store().addFault(c.fault);
        const QString name = QStringLiteral("f%1.bin").arg(index++);
        // The index has already moved on, so f0.bin is written with seed 1. A new name and stable
        // key per case keep one case's object or resume state from helping the next.
        const QString path = writeFile(name, c.size, char(index));
        const auto result = upload(path, name, {.stableUploadKey = name});
        EXPECT_EQ(result.has_value(), c.succeeds);
        if (result) {
            EXPECT_EQ(storedBytes(result), bytesOf(path));
        }
    }
}

TEST_F(UploadServiceTest, PartsStoredBeforeAFailureAreNotSentAgain)
{
    const QString path = writeFile("resume.bin", 12'000'000);
    // Part 3 is dropped twice because Qt resends it once by itself; with a single drop this upload
    // would succeed. Both drops are spent on the first attempt, so the second one gets through.
    inject(Fault::Action::drop, Kind::part, 2, 0, 0, 3);
    QList<double> progress;
    // The members are given in order: key prefix, stable upload key, progress callback, cancel
    // token. The stable key names the saved resume state, so both attempts have to pass the same
    // one.
    const UploadOptions options{upload_names::kMeetingAudioPrefix, QStringLiteral("meeting-audio:t1"),
                                [&](double f) { progress.append(f); }, {}};
    EXPECT_FALSE(upload(path, "resume.bin", options));
    const auto state = makeService().resumeStates().load("meeting-audio:t1");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->parts.size(), 2);
    EXPECT_EQ(state->fileSize, 12'000'000);

    gateway().clearRequestLog();
    // The first attempt reported progress from its beginning, and without the clearing first()
    // below would read that value.
    progress.clear();
    const auto result = upload(path, "resume.bin", options);
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::initiate), 0);
    EXPECT_EQ(objectRequests(Kind::part), 1) << "only part 3 goes again";
    EXPECT_EQ(storedBytes(result), bytesOf(path));
    ASSERT_FALSE(progress.isEmpty());
    // Two stored parts of 5,242,880 bytes are 10,485,760 of 12,000,000, so the first report is
    // about 0.874 and not a value near zero.
    EXPECT_DOUBLE_EQ(progress.first(), 10'485'760.0 / 12'000'000.0) << "the stored parts count at once";
}

TEST_F(UploadServiceTest, AChangedFileNeverResumesOntoItsOldParts)
{
    const QString path = writeFile("changed.bin", 12'000'000, 'x');
    // Leaves a saved state with parts 1 and 2 of the old bytes, which the second attempt must not
    // build on.
    inject(Fault::Action::drop, Kind::part, 2, 0, 0, 3);
    const UploadOptions options{upload_names::kMeetingAudioPrefix, QStringLiteral("meeting-audio:t2"), {}, {}};
    EXPECT_FALSE(upload(path, "changed.bin", options));
    const auto stale = makeService().resumeStates().load("meeting-audio:t2");
    ASSERT_TRUE(stale);

    // Same name and size, other bytes and a later modification time.
    writeFile("changed.bin", 12'000'000, 'y');
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The time is set by hand to five seconds after the recorded one, since two writes this close
    // together could share a timestamp on a coarse file system.
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(stale->fileModifiedMs + 5000), QFileDevice::FileModificationTime));
    file.close();

    gateway().clearRequestLog();
    const auto result = upload(path, "changed.bin", options);
    ASSERT_TRUE(result);
    // All three parts go up, including the two whose numbers the store already held for the old
    // bytes.
    EXPECT_EQ(objectRequests(Kind::part), 3);
    EXPECT_EQ(storedBytes(result), bytesOf(path));
    EXPECT_TRUE(store().abortedUploads.contains(stale->uploadId)) << "the stale upload is given up at the store";
}

TEST_F(UploadServiceTest, AResumeKeepsOnlyThePartsWhoseBytesTheFileStillHolds)
{
    // The file is replaced by one of the same size and modification time (a copy that kept its
    // time): size and time cannot tell, the parts' MD5s can.
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> replace;
        int partsSentAgain;
    };
    const auto rewriteRange = [](const QString &path, qint64 offset, qint64 size) {
        QFile file(path);
        // ReadWrite keeps the rest of the file in place; WriteOnly alone would truncate it, and
        // the changed size would give the replacement away.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(QByteArray(size, 'Z')), size);
    };
    // Part 3 was not stored before the failure, so it is sent in each case. Offset 6,000,000 lies
    // in part 2, which spans 5,242,880 to 10,485,759, and offset 0 lies in part 1, so each adds
    // one. For the single byte, 'x' (120) becomes 'Z' (90).
    const Case cases[] = {
        {"every byte differs", [this](const QString &path) { writeFile(QFileInfo(path).fileName(), 12'000'000, 'y'); }, 3},
        {"only the second part differs", [&](const QString &path) { rewriteRange(path, 6'000'000, 1000); }, 2},
        {"only the first byte differs", [&](const QString &path) { rewriteRange(path, 0, 1); }, 2},
        {"the same bytes", [](const QString &) {}, 1},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("copy%1.wav").arg(index);
        const QString key = QStringLiteral("meeting-audio:copy%1").arg(index++);
        const QString path = writeFile(name, 12'000'000, 'x');
        inject(Fault::Action::drop, Kind::part, 2, 0, 0, 3);
        const UploadOptions options{upload_names::kMeetingAudioPrefix, key, {}, {}};
        EXPECT_FALSE(upload(path, name, options));
        const auto stored = makeService().resumeStates().load(key);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->parts.size(), 2);

        // Read before the replacement and put back after its last write, because writing moves the
        // modification time.
        const QDateTime modified = QFileInfo(path).lastModified();
        c.replace(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        // This is what the case rests on: with a different time the upload would be treated as a
        // changed file and opened anew, and the MD5 check would not be reached.
        ASSERT_EQ(QFileInfo(path).lastModified().toMSecsSinceEpoch(), stored->fileModifiedMs);

        gateway().clearRequestLog();
        const auto result = upload(path, name, options);
        ASSERT_TRUE(result);
        // The upload already open at the store is carried on even when every part has to go again,
        // since a part sent under an existing number replaces the stored one.
        EXPECT_EQ(objectRequests(Kind::initiate), 0);
        EXPECT_EQ(objectRequests(Kind::part), c.partsSentAgain);
        EXPECT_EQ(storedBytes(result), bytesOf(path)) << "the object is the file as it is now";
    }
}

TEST_F(UploadServiceTest, ACompleteWhoseAnswerIsLostIsCheckedAtTheStore)
{
    struct Case
    {
        const char *name;
        Fault fault;
        // True where the store did assemble the object, whatever answer the client got to see.
        bool succeeds;
    };
    // Qt sends a complete once more when its connection closed before an answer: the second one
    // then finds the upload gone (NoSuchUpload), as a retry after a lost answer does.
    const Case cases[] = {
        {"assembled, answer lost", {Fault::Action::answerDropped, Kind::complete, 1}, true},
        {"refused, nothing assembled", {Fault::Action::status, Kind::complete, 1, 404}, false},
        {"never reached the store", {Fault::Action::drop, Kind::complete, 2}, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store().clearFaults();
        store().addFault(c.fault);
        gateway().clearRequestLog();
        const QString name = QStringLiteral("lost%1.bin").arg(index++);
        // A name and stable key of its own gives each case an object key where nothing stands yet,
        // so an object found there can only come from this case's complete.
        const QString path = writeFile(name, 12'000'000, char('k' + index));
        const auto result = upload(path, name, {.stableUploadKey = name});
        EXPECT_EQ(result.has_value(), c.succeeds);
        EXPECT_EQ(objectRequests(Kind::part), 3) << "no part goes twice";
        // After a complete that brought no success the client asks the store once what stands at
        // the key. In the first case the object is there and the upload counts as done; in the
        // other two nothing is found.
        EXPECT_EQ(objectRequests(Kind::head), 1);
        if (result) {
            EXPECT_EQ(storedBytes(result), bytesOf(path));
            EXPECT_FALSE(makeService().resumeStates().load(name)) << "a finished upload leaves no resume state";
        }
    }
}

TEST_F(UploadServiceTest, AnObjectOfOtherBytesAtTheKeyIsNoProofOfCompletion)
{
    // An earlier object stands at the same key; the complete of this one is refused.
    const QString path = writeFile("again.bin", 12'000'000, 'p');
    ASSERT_TRUE(upload(path, "again.bin", {.stableUploadKey = "again"}));
    // The size stays the same while the bytes change, so a check by size alone would take the old
    // object for the new one.
    writeFile("again.bin", 12'000'000, 'q');
    inject(Fault::Action::status, Kind::complete, 1, 404);
    gateway().clearRequestLog();
    EXPECT_FALSE(upload(path, "again.bin", {.stableUploadKey = "again"}));
    // The check was made and found an object, yet the upload still failed: the object's presence
    // is not enough.
    EXPECT_EQ(objectRequests(Kind::head), 1);
}

TEST_F(UploadServiceTest, UploadsThatCannotResumeAreAbortedWhenTheyFail)
{
    const QString path = writeFile("once.bin", 12'000'000);
    // The fault is on part 2, so the upload is already open at the store when it fails and there
    // is something to clean up.
    inject(Fault::Action::noEtag, Kind::part, 1, 0, 0, 2);
    EXPECT_FALSE(upload(path, "once.bin")); // no stable key: a new object key every time
    EXPECT_EQ(store().abortedUploads.size(), 1);
    EXPECT_TRUE(store().uploads.isEmpty());
    // Without a stable key the resume key is derived from user, path and name; it is rebuilt here
    // to show that nothing was saved under it.
    EXPECT_FALSE(makeService().resumeStates().load(upload_names::resumeKey(std::nullopt, "u-up", path, "once.bin")));
}

TEST_F(UploadServiceTest, ExpiredCredentialsAreFetchedAgain)
{
    const QString path = writeFile("exp.bin", 1000);
    ASSERT_TRUE(upload(path, "exp.bin"));
    // Both uploads share the fixture's credentials object, so a second fetch below can be put down
    // to the store's refusal and not to the new service.
    EXPECT_EQ(stsRequests(), 1);
    // The store no longer takes the cached key although the client still thinks it good.
    store().expireAll(QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(upload(path, "exp.bin"));
    EXPECT_EQ(stsRequests(), 2);
}

TEST_F(UploadServiceTest, CancellingEndsAnUploadWithoutAResult)
{
    const QString path = writeFile("slow.bin", 12'000'000);
    // The delay of 20 seconds is twice the time allowed below, so the test passes only if the
    // cancel cuts the wait short.
    inject(Fault::Action::delay, Kind::part, 1, 0, 20'000, 2);
    const CancelTokenPtr cancel = CancelToken::create();
    // Cancelled while part 2 waits for its answer.
    QTimer poll;
    // The timer fires from the event loop that run keeps turning while the upload waits. It goes
    // on ticking after the first cancel, so cancel can be called more than once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (objectRequests(Kind::part) >= 2)
            cancel->cancel("user");
    });
    poll.start(10);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(upload(path, "slow.bin", {.stableUploadKey = "slow", .cancelToken = cancel}));
    EXPECT_LT(timer.elapsed(), 10'000);
    const auto state = makeService().resumeStates().load("slow");
    ASSERT_TRUE(state) << "a cancelled upload keeps its state for a later resume";
    // Part 1 had its answer and is recorded; part 2 was cut off before its answer and is not.
    EXPECT_EQ(state->parts.size(), 1);
}

TEST_F(UploadServiceTest, ACancelWhileTheUploadOpensAbortsWhatTheStoreOpened)
{
    const QString path = writeFile("opening.bin", 12'000'000);
    // The store opens the upload at once and answers late: the cancel comes in between.
    inject(Fault::Action::answerLate, Kind::initiate, 1, 0, 1'500);
    const CancelTokenPtr cancel = CancelToken::create();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // An entry here means the store has opened the upload while its answer is still held back.
        // Aborting needs the upload id, which comes with that answer, so a cancel that simply
        // dropped the request would leave the upload open.
        if (!store().uploads.isEmpty())
            cancel->cancel("user");
    });
    poll.start(10);
    EXPECT_FALSE(upload(path, "opening.bin", {.stableUploadKey = "opening", .cancelToken = cancel}));
    // Rules out that the upload failed for another reason before the cancel, which would make the
    // checks below mean nothing.
    ASSERT_TRUE(cancel->isCancelled());
    EXPECT_TRUE(store().uploads.isEmpty()) << "no upload stays open at the store";
    EXPECT_EQ(store().abortedUploads.size(), 1);
    EXPECT_EQ(objectRequests(Kind::part), 0);
    EXPECT_FALSE(makeService().resumeStates().load("opening")) << "nothing is left to resume";
}

TEST_F(UploadServiceTest, ACancelWaitsForTheOpeningAnswerOnlyAWhile)
{
    const QString path = writeFile("stuck.bin", 12'000'000);
    // Held back for a full minute, so the upload id that an abort would need cannot be waited for
    // indefinitely.
    inject(Fault::Action::answerLate, Kind::initiate, 1, 0, 60'000);
    const CancelTokenPtr cancel = CancelToken::create();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!store().uploads.isEmpty())
            cancel->cancel("user");
    });
    poll.start(10);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(upload(path, "stuck.bin", {.stableUploadKey = "stuck", .cancelToken = cancel}));
    // The grace period is how long a cancelled upload still waits for the id; the five seconds on
    // top leave room for everything else the attempt does.
    EXPECT_LT(timer.elapsed(), kInitiateAnswerGraceMs + 5'000);
    EXPECT_EQ(objectRequests(Kind::part), 0);
}

// A stored object that nothing refers to any more is removed by the address its upload handed
// back; an address outside the user's own folder of their store removes nothing.
TEST_F(UploadServiceTest, AStoredObjectIsRemovedOnlyFromTheUsersOwnFolder)
{
    const std::optional<PresignResult> kept = upload(writeFile("kept.txt", 100), "kept.txt");
    const std::optional<PresignResult> dropped = upload(writeFile("dropped.txt", 100, 'b'), "dropped.txt");
    ASSERT_TRUE(kept && dropped);
    ASSERT_EQ(store().objects.size(), 2);
    // The slashes on both sides make the replacement below hit the whole folder name and not the
    // same letters inside another part of the address.
    const QString own = QLatin1Char('/') + *sessionUser + QLatin1Char('/');
    QString otherUser = kept->objectUrl;
    otherUser.replace(own, QStringLiteral("/u-other/"));
    QString otherHost = kept->objectUrl;
    // Only the host changes; bucket and key stay those of a real object, so the host has to be
    // what gets it refused.
    otherHost.replace(QStringLiteral("https://"), QStringLiteral("https://elsewhere."));
    // The signed link names an existing object in the user's own folder and is refused all the
    // same: removal takes the bare reference and no other form of address.
    const struct
    {
        const char *name;
        QString address;
    } refused[] = {{"another user's folder", otherUser},
                   {"another store", otherHost},
                   {"a step out of the folder", kept->objectUrl + QStringLiteral("/../kept")},
                   {"a signed link", kept->getUrl},
                   {"nothing", QString()}};
    UploadService service = makeService();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run(service.removeStoredObject(c.address)));
    }
    // The refusals are decided before a DELETE goes out, so they do not depend on the store
    // turning the request down.
    EXPECT_EQ(objectRequests(Kind::remove), 0);
    EXPECT_TRUE(run(service.removeStoredObject(dropped->objectUrl)));
    EXPECT_EQ(objectRequests(Kind::remove), 1);
    EXPECT_FALSE(storedBytes(dropped));
    EXPECT_TRUE(storedBytes(kept));
}

// A cancel that comes after the store took the whole file still leaves nothing behind under a new
// key, whether the store's answer or the signing of the link was still on the way; a stable key's
// object stays for the attempt that resumes onto it.
TEST_F(UploadServiceTest, ACancelAfterTheStoreTookTheFileRemovesTheObjectOfANewKey)
{
    const QString presignPath = OssSignedUrlService::kPath;
    struct Case
    {
        const char *name;
        qint64 size;
        bool stable;
        bool lateStoreAnswer; // else the signing request waits
        bool objectKept;
    };
    const Case cases[] = {
        {"a whole put taken, its answer late", 3'000, false, true, false},
        {"a whole put answered, its link being signed", 3'000, false, false, false},
        {"a multipart upload completed, its link being signed", UploadService::kSinglePutLimit + 1, false, false, false},
        {"a stable key's completed upload, its link being signed", UploadService::kSinglePutLimit + 1, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The poll below takes a non-empty store as the sign that this case's file has arrived, so
        // the previous case's object must go first. The log is cleared for the same reason: an old
        // signing request would set off the cancel too early.
        store().objects.clear();
        store().clearFaults();
        gateway().clearRequestLog();
        const QString name = QStringLiteral("taken-%1.bin").arg(c.size);
        const QString path = writeFile(name, c.size);
        if (c.lateStoreAnswer)
            inject(Fault::Action::answerLate, Kind::put, 1, 0, 1'500);
        else
            gateway().addFault(gateway::GatewayFault{.path = presignPath, .delayMs = 1'500});
        const CancelTokenPtr cancel = CancelToken::create();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const bool taken = !store().objects.isEmpty();
            // With a late store answer the object's arrival is the moment to cancel. Otherwise the
            // cancel also waits for the signing request, or it could land while the put or the
            // complete is still unanswered and test a different step.
            if (taken && (c.lateStoreAnswer || !gateway().requestsTo(presignPath).isEmpty()))
                cancel->cancel("user");
        });
        // The delayed answer leaves a window of 1,500 ms, so a tick every 5 ms falls well inside
        // it.
        poll.start(5);
        UploadOptions options{.cancelToken = cancel};
        if (c.stable)
            options.stableUploadKey = name;
        EXPECT_FALSE(upload(path, name, std::move(options)));
        ASSERT_TRUE(cancel->isCancelled());
        EXPECT_EQ(store().objects.size(), c.objectKept ? 1 : 0);
        EXPECT_EQ(objectRequests(Kind::remove), c.objectKept ? 0 : 1);
    }
}
