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
    inject(Fault::Action::delay, Kind::put, 1, 0, 20'000);
    UploadJob job(service, {"image/png", "a.png", writeFile("a.png", 1000)});
    QSignalSpy finished(&job, &UploadJob::finished);
    ASSERT_TRUE(test::waitUntil([&] { return objectRequests(Kind::put) == 1; }));
    job.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return job.isFinished(); }, 5'000));
    EXPECT_FALSE(job.result());
    EXPECT_EQ(finished.size(), 1);
}
