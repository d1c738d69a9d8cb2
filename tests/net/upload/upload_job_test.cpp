/*
 * Drives uploads through the job object and through the chat uploader, both on top of one upload
 * service, up to success or cancellation. Neither needs a separate start call after the job is
 * built or startUpload() is called. For a cancel, an injected delay holds the put open, the test
 * waits until the store has seen it, and only then cancels.
 */
#include "services/chat/upload_service_chat_uploader.h"
#include "services/upload/upload_job.h"
#include "tests/net/upload/upload_test_support.h"

#include <QSignalSpy>

using namespace vexo;

using UploadJobTest = test::UploadFixture;

TEST_F(UploadJobTest, ReportsProgressAndItsResult)
{
    UploadService service = makeService();
    const QString path = writeFile("attach.bin", 6'000'000);
    UploadJob job(service, {"application/octet-stream", "attach.bin", path});
    QSignalSpy progress(&job, &UploadJob::progressChanged);
    ASSERT_TRUE(test::waitUntil([&] { return job.isFinished(); }, 20'000));
    ASSERT_TRUE(job.result());
    EXPECT_EQ(store().objectForReference(job.result()->objectUrl), bytesOf(path));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(job.progress(), 1.0);
}

TEST_F(UploadJobTest, CancelEndsWithoutAResult)
{
    UploadService service = makeService();
    // The delay of 20 seconds is far longer than the 5 seconds allowed for finishing below, so
    // only the cancel can end the job in time.
    inject(Fault::Action::delay, Kind::put, 1, 0, 20'000);
    UploadJob job(service, {"image/png", "a.png", writeFile("a.png", 1000)});
    QSignalSpy finished(&job, &UploadJob::finished);
    ASSERT_TRUE(test::waitUntil([&] { return objectRequests(Kind::put) == 1; }));
    job.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return job.isFinished(); }, 5'000));
    EXPECT_FALSE(job.result());
    // A cancelled job still signals its end, and does so once.
    EXPECT_EQ(finished.size(), 1);
}

// The chat composer's uploads go through the same service.
TEST_F(UploadJobTest, ChatAttachmentsUploadThroughTheServiceAndACancelledOneReportsNothing)
{
    UploadService service = makeService();
    UploadServiceChatUploader uploader(service);
    const QString path = writeFile("notes.pdf", 1000);
    std::optional<ChatUploadResult> stored;
    int finishedCalls = 0;
    double lastProgress = 0;
    auto handle = uploader.startUpload({path, "notes.pdf", "application/pdf", {}},
                                       [&](double fraction) { lastProgress = fraction; },
                                       [&](std::optional<ChatUploadResult> result) {
                                           ++finishedCalls;
                                           stored = std::move(result);
                                       });
    ASSERT_TRUE(test::waitUntil([&] { return finishedCalls == 1; }, 20'000));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->url.startsWith("http")) << stored->url.toStdString();
    EXPECT_DOUBLE_EQ(lastProgress, 1.0);

    inject(Fault::Action::delay, Kind::put, 1, 0, 20'000);
    int cancelledCalls = 0;
    auto slow = uploader.startUpload({writeFile("b.pdf", 1000, 'b'), "b.pdf", "application/pdf", {}}, {},
                                     [&](std::optional<ChatUploadResult>) { ++cancelledCalls; });
    // The count includes the put of the first attachment, so 2 means that the slow one has
    // arrived.
    ASSERT_TRUE(test::waitUntil([&] { return objectRequests(Kind::put) == 2; }));
    slow->cancel();
    slow.reset();
    // The condition is always false, so this spends 300 ms handling events, in which a late
    // callback would show up in the count.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(cancelledCalls, 0);
}
