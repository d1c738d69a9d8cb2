#include "services/upload/upload_names.h"
#include "tests/net/upload/upload_test_support.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace vexo;
using vexo::gateway::ObjectStoreState;

namespace {

class UploadServiceTest : public test::UploadFixture
{
protected:
    std::optional<PresignResult> upload(const QString &path, const QString &name, UploadOptions options = {},
                                        const QString &type = QStringLiteral("application/octet-stream"))
    {
        UploadService service = makeService();
        return run(service.uploadFile(type, name, path, std::move(options)));
    }
    // The stored object an upload's reference names.
    std::optional<QByteArray> storedBytes(const std::optional<PresignResult> &result)
    {
        return result ? store().objectForReference(result->objectUrl) : std::nullopt;
    }
};

} // namespace

TEST_F(UploadServiceTest, FilesUpToTheLimitGoUpInOneSignedPut)
{
    const QString path = writeFile("limit.bin", UploadService::kSinglePutLimit);
    QList<double> progress;
    const auto result = upload(path, "limit.bin", {.onProgress = [&](double f) { progress.append(f); }});
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::put), 1);
    EXPECT_EQ(objectRequests(Kind::initiate), 0);
    EXPECT_EQ(storedBytes(result), bytesOf(path));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);

    const auto object = upload_names::parseObjectReference(result->objectUrl);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->bucket, ObjectStoreState::kBucket);
    EXPECT_TRUE(object->key.startsWith("quarnasst/quarn/chat/u-up/")) << object->key.toStdString();
    EXPECT_TRUE(result->getUrl.startsWith("https://" + ObjectStoreState::kBucket + "." + ObjectStoreState::kEndpoint + "/"));
    EXPECT_TRUE(result->getUrl.contains("Signature="));
    EXPECT_FALSE(result->thumbnailUrl) << "no picture, no thumbnail";
    const auto presign = gateway().requestsTo("/quarnasst-management/api/v0/sts/presigned-access-url");
    ASSERT_EQ(presign.size(), 1);
    EXPECT_FALSE(presign[0].bodyObject().contains("style"));

    // The put carries the store's headers and the content type the caller gave.
    const auto puts = gateway().requestsTo("/" + ObjectStoreState::kBucket + "/" + object->key);
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(puts[0].value("x-oss-forbid-overwrite"), "false");
    EXPECT_EQ(puts[0].value("x-oss-object-acl"), "default");
    EXPECT_EQ(puts[0].value("x-oss-storage-class"), "Standard");
}

TEST_F(UploadServiceTest, OneByteMoreUsesMultipartAndAssemblesTheSameBytes)
{
    const QString path = writeFile("over.bin", UploadService::kSinglePutLimit + 1);
    const auto result = upload(path, "over.bin", {.stableUploadKey = path});
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::put), 0);
    EXPECT_EQ(objectRequests(Kind::initiate), 1);
    EXPECT_EQ(objectRequests(Kind::part), 2);
    EXPECT_EQ(objectRequests(Kind::complete), 1);
    EXPECT_EQ(storedBytes(result), bytesOf(path));
    EXPECT_FALSE(makeService().resumeStates().load(path)) << "a finished upload leaves no resume state";
}

TEST_F(UploadServiceTest, PicturesGetAThumbnailAndNoSessionUploadsNothing)
{
    const QString path = writeFile("cat.png", 2048);
    const auto result = upload(path, "cat.png", {}, "image/png");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->thumbnailUrl);
    EXPECT_TRUE(result->thumbnailUrl->contains("x-oss-process=image/resize,w_200"));
    EXPECT_EQ(gateway().requestsTo("/quarnasst-management/api/v0/sts/presigned-access-url")[0].bodyObject().value("style"),
              "image/resize,w_200");

    gateway().clearRequestLog();
    sessionUser.reset();
    EXPECT_FALSE(upload(path, "cat.png", {}, "image/png"));
    EXPECT_TRUE(gateway().requestLog().isEmpty());
    sessionUser = "u-up";
    EXPECT_FALSE(upload(dir.filePath("missing.png"), "missing.png", {}, "image/png"));
}

TEST_F(UploadServiceTest, ObjectStoreFaultsFailTheUploadOrAreRecovered)
{
    struct Case
    {
        const char *name;
        Fault fault;
        qint64 size;
        bool succeeds;
    };
    const qint64 big = 12'000'000;
    const qint64 small = 4096;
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
        store().clearFaults();
        store().addFault(c.fault);
        const QString name = QStringLiteral("f%1.bin").arg(index++);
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
    inject(Fault::Action::drop, Kind::part, 2, 0, 0, 3);
    QList<double> progress;
    const UploadOptions options{upload_names::kMeetingAudioPrefix, QStringLiteral("meeting-audio:t1"),
                                [&](double f) { progress.append(f); }, {}};
    EXPECT_FALSE(upload(path, "resume.bin", options));
    const auto state = makeService().resumeStates().load("meeting-audio:t1");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->parts.size(), 2);
    EXPECT_EQ(state->fileSize, 12'000'000);

    gateway().clearRequestLog();
    progress.clear();
    const auto result = upload(path, "resume.bin", options);
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::initiate), 0);
    EXPECT_EQ(objectRequests(Kind::part), 1) << "only part 3 goes again";
    EXPECT_EQ(storedBytes(result), bytesOf(path));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.first(), 10'485'760.0 / 12'000'000.0) << "the stored parts count at once";
}

TEST_F(UploadServiceTest, AChangedFileNeverResumesOntoItsOldParts)
{
    const QString path = writeFile("changed.bin", 12'000'000, 'x');
    inject(Fault::Action::drop, Kind::part, 2, 0, 0, 3);
    const UploadOptions options{upload_names::kMeetingAudioPrefix, QStringLiteral("meeting-audio:t2"), {}, {}};
    EXPECT_FALSE(upload(path, "changed.bin", options));
    const auto stale = makeService().resumeStates().load("meeting-audio:t2");
    ASSERT_TRUE(stale);

    // Same name and size, other bytes and a later modification time.
    writeFile("changed.bin", 12'000'000, 'y');
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(stale->fileModifiedMs + 5000), QFileDevice::FileModificationTime));
    file.close();

    gateway().clearRequestLog();
    const auto result = upload(path, "changed.bin", options);
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::part), 3);
    EXPECT_EQ(storedBytes(result), bytesOf(path));
    EXPECT_TRUE(store().abortedUploads.contains(stale->uploadId)) << "the stale upload is given up at the store";
}

TEST_F(UploadServiceTest, UploadsThatCannotResumeAreAbortedWhenTheyFail)
{
    const QString path = writeFile("once.bin", 12'000'000);
    inject(Fault::Action::noEtag, Kind::part, 1, 0, 0, 2);
    EXPECT_FALSE(upload(path, "once.bin")); // no stable key: a new object key every time
    EXPECT_EQ(store().abortedUploads.size(), 1);
    EXPECT_TRUE(store().uploads.isEmpty());
    EXPECT_FALSE(makeService().resumeStates().load(upload_names::resumeKey(std::nullopt, "u-up", path, "once.bin")));
}

TEST_F(UploadServiceTest, ExpiredCredentialsAreFetchedAgain)
{
    const QString path = writeFile("exp.bin", 1000);
    ASSERT_TRUE(upload(path, "exp.bin"));
    EXPECT_EQ(stsRequests(), 1);
    // The store no longer takes the cached key although the client still thinks it good.
    store().expireAll(QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(upload(path, "exp.bin"));
    EXPECT_EQ(stsRequests(), 2);
}

TEST_F(UploadServiceTest, CancellingEndsAnUploadWithoutAResult)
{
    const QString path = writeFile("slow.bin", 12'000'000);
    inject(Fault::Action::delay, Kind::part, 1, 0, 20'000, 2);
    const CancelTokenPtr cancel = CancelToken::create();
    // Cancelled while part 2 waits for its answer.
    QTimer poll;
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
    EXPECT_EQ(state->parts.size(), 1);
}
