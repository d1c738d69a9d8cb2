/*
 * Drives MemoryImportSession against the test gateway and checks both the outcome it returns and
 * the requests that reached the server. A test first scripts how long a job stays running, then
 * builds a session over the fixture's repository and upload service, and runs one import to its
 * end. Pasted text goes straight into the process request, while files and voice takes are
 * uploaded first and only their URL is sent. A job still running is then followed on the status
 * path until it is done, failed, abandoned or out of polls. The gateway's request log covers the
 * whole test, so poll counts add up over its jobs.
 */
#include "services/settings/memory_import_session.h"
#include "services/settings/settings_extras_repository.h"
#include "services/upload/upload_names.h"
#include "tests/net/upload/upload_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

namespace vexo::test {
namespace {

using Repo = SettingsExtrasRepository;
using Outcome = MemoryImportSession::Outcome;

// Owns the upload service and the repository that the sessions borrow. A session is a local of the
// test body, so it is gone before these members are.
class MemoryImportSessionTest : public UploadFixture
{
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        uploads = std::make_unique<UploadService>(makeService());
        repository = std::make_unique<Repo>(http());
    }

    // Tells the gateway how the following jobs behave: `polls` status answers say running, then
    // one final answer ends the job, as a failure when `fails` is set. With 2, a job takes three
    // status requests.
    void scriptJobs(int polls, bool fails = false)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"polls", polls}, {"fails", fails}});
        // ASSERT_TRUE leaves only this helper, so the test body goes on after a refused script,
        // with the failure recorded.
        ASSERT_TRUE(HttpJson::wireEnvelope(
                        run(HttpJson::post(http(), QStringLiteral("/__control/settings/memory-import"), std::move(args))))
                        .isOk());
    }

    // The repository is passed by reference and the upload service is captured as a raw pointer,
    // so a session must not outlive the fixture.
    MemoryImportSession session(MemoryImportSession::Options options)
    {
        UploadService *service = uploads.get();
        return MemoryImportSession(
            *repository,
            [service](QString contentType, QString fileName, QString path) -> QCoro::Task<QString> {
                UploadOptions where;
                where.ossPrefix = upload_names::kMemoryPrefix;
                QCoro::Task<std::optional<PresignResult>> sending =
                    service->uploadFile(std::move(contentType), std::move(fileName), std::move(path), std::move(where));
                const std::optional<PresignResult> sent = co_await std::move(sending);
                // An upload without a result reaches the session as an empty URL, because the
                // callback has no other way to report failure.
                co_return sent ? sent->storageUrl() : QString();
            },
            options);
    }
    // Short waits keep the tests quick: at 20 ms a poll, the default bound of 100 polls comes to
    // about two seconds of waiting.
    static MemoryImportSession::Options fast(int maxPolls = 100)
    {
        return {.pollInterval = std::chrono::milliseconds(20), .maxPolls = maxPolls};
    }
    // Counts the status requests of the whole test, not of the latest job.
    int statusPolls() { return int(gateway().requestsTo(Repo::kMemoryImportStatusPath).size()); }
    QJsonObject lastProcessBody()
    {
        const auto requests = gateway().requestsTo(Repo::kMemoryImportProcessPath);
        // The empty case is taken first because last() must not be called on an empty list.
        return requests.isEmpty() ? QJsonObject{} : requests.last().bodyObject();
    }

    std::unique_ptr<UploadService> uploads;
    std::unique_ptr<Repo> repository;
};

// Process, two running polls, the preview, then the confirm writes exactly the chosen items.
TEST_F(MemoryImportSessionTest, ATextJobIsFollowedThroughItsPollsAndOnlyTheChosenItemsAreWritten)
{
    scriptJobs(2);
    MemoryImportSession imports = session(fast());
    // The blanks round the text are trimmed before sending, while the line break inside stays. The
    // full stop and that line break part the text into the three items checked below.
    const MemoryImportSession::Answer answer =
        run(imports.processText(QStringLiteral("  我每天早上跑步。我不喜欢开晚会\n客户电话 13912345678  ")));
    ASSERT_EQ(answer.outcome, Outcome::done);
    EXPECT_EQ(statusPolls(), 3) << "two running answers, then the final one";
    EXPECT_EQ(lastProcessBody(), (QJsonObject{{"source", "paste"}, {"language", "zh-CN"},
                                              {"text", "我每天早上跑步。我不喜欢开晚会\n客户电话 13912345678"}}));
    const MemoryImportProcessResult &result = *answer.result;
    ASSERT_EQ(result.items.size(), 3);
    EXPECT_EQ(result.newCount, 2);
    EXPECT_EQ(result.sensitiveCount, 1);
    EXPECT_TRUE(result.items.at(2).sensitive);
    EXPECT_FALSE(result.items.at(2).selected) << "the server leaves sensitive items unchosen";

    // Only the second of the three items is chosen, so the memory list must end up with that one
    // sentence and nothing of the other two.
    const QStringList chosen{result.items.at(1).id};
    const std::optional<MemoryImportConfirmResult> confirmed = run(imports.confirm(chosen, result.sessionId));
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->importedCount, 1);
    EXPECT_EQ(gateway().requestsTo(Repo::kMemoryImportConfirmPath).last().bodyObject(),
              (QJsonObject{{"sessionId", result.sessionId}, {"selectedIds", QJsonArray{chosen.front()}}}));
    const std::optional<QList<QJsonObject>> memories = run(repository->fetchMemories());
    ASSERT_TRUE(memories);
    ASSERT_EQ(memories->size(), 1);
    EXPECT_EQ(memories->front().value("content"), "我不喜欢开晚会");
    EXPECT_FALSE(run(imports.confirm(chosen, result.sessionId))) << "a job is confirmed once";
}

TEST_F(MemoryImportSessionTest, AFailedJobOrOneWithoutASessionIdIsAFailure)
{
    // One running answer and then the failure make the two polls expected below.
    scriptJobs(1, true);
    MemoryImportSession imports = session(fast());
    EXPECT_EQ(run(imports.processText(QStringLiteral("我习惯早起"))).outcome, Outcome::failed);
    EXPECT_EQ(statusPolls(), 2);

    // The status is SUCCESS and there is even an item, so the empty session id is the one reason
    // left for a failure.
    const char *withoutSession =
        R"({"resCode":"OK","resContent":{"sessionId":"","status":"SUCCESS","items":[{"id":"a","filter":"added"}]}})";
    const QJsonDocument document = QJsonDocument::fromJson(withoutSession);
    HttpJson::PostArgs args;
    args.data = QJsonValue(QJsonObject{{"method", "POST"}, {"path", Repo::kMemoryImportProcessPath},
                                       {"status", 200}, {"body", document.object()}});
    run(HttpJson::post(http(), QStringLiteral("/__control/settings/answer"), std::move(args)));
    EXPECT_EQ(run(imports.processText(QStringLiteral("我习惯早起"))).outcome, Outcome::failed);
    // The count still stands at the first job's two, which shows that the second job added none.
    EXPECT_EQ(statusPolls(), 2) << "a job without id is never followed";
    EXPECT_EQ(run(imports.processText(QStringLiteral("   "))).outcome, Outcome::failed)
        << "blank text is refused by the server";
}

// Leaving the job stops its polling at once; its late answer is not taken.
TEST_F(MemoryImportSessionTest, AnAbandonedJobEndsQuietlyAndPollsNoMore)
{
    // Far more running answers than the test will wait for, so the job can end here only by being
    // abandoned.
    scriptJobs(1000);
    MemoryImportSession imports = session({.pollInterval = std::chrono::milliseconds(40)});
    std::optional<MemoryImportSession::Answer> answer;
    // The coroutine uses the lambda's captures by reference after its first suspension, so both
    // `job` and `answer` must live until it has finished.
    auto job = [&]() -> QCoro::Task<> {
        QCoro::Task<MemoryImportSession::Answer> processing = imports.processText(QStringLiteral("我的目标是学日语"));
        answer = co_await std::move(processing);
    };
    // Started without run(), which would wait for the end, so that the test can act while the job
    // is polling.
    QCoro::Task<> running = job();
    // Two polls show that the session is in its polling loop before it is told to stop.
    ASSERT_TRUE(waitUntil([&] { return statusPolls() >= 2; }));
    imports.abandon();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->outcome, Outcome::abandoned);
    const int polls = statusPolls();
    // 200 ms is five intervals of 40 ms, enough for a loop that was still alive to show itself.
    QTest::qWait(200);
    EXPECT_EQ(statusPolls(), polls) << "no poll after the job was left";
}

// A job the server never finishes ends after the bound with its own outcome.
TEST_F(MemoryImportSessionTest, AJobThatNeverFinishesTimesOutAfterTheBound)
{
    scriptJobs(1000);
    // The bound is 4 while the gateway would say running 1000 times, so exactly four polls are
    // made.
    MemoryImportSession imports = session(fast(4));
    EXPECT_EQ(run(imports.processText(QStringLiteral("我喜欢爬山"))).outcome, Outcome::timedOut);
    EXPECT_EQ(statusPolls(), 4);
}

// The size bound is inclusive: with 4096 allowed, 4097 bytes are refused and 4096 go through.
TEST_F(MemoryImportSessionTest, AFileAboveTheBoundIsRefusedBeforeAnythingIsSentAndASmallOneIsUploadedToTheMemoryFolder)
{
    scriptJobs(0);
    MemoryImportSession::Options options = fast();
    options.maxFileBytes = 4096;
    MemoryImportSession imports = session(options);
    const QString big = writeFile(QStringLiteral("big.pdf"), 4097);
    // The callback fails the test if it runs at all, since a refused file must never be reported
    // as uploaded.
    EXPECT_EQ(run(imports.processFile(big, QStringLiteral("big.pdf"), [] { ADD_FAILURE() << "nothing was uploaded"; })).outcome,
              Outcome::fileTooLarge);
    EXPECT_EQ(objectRequests(Kind::put), 0);
    EXPECT_EQ(stsRequests(), 0);
    EXPECT_TRUE(gateway().requestsTo(Repo::kMemoryImportProcessPath).isEmpty());

    // The upper-case extension must still give text/markdown, and the name must reach the server
    // with its case unchanged.
    const QString notes = writeFile(QStringLiteral("Notes.MARKDOWN"), 4096);
    // The page learns when the file is in, before the server has sorted it.
    int uploaded = 0;
    // Starts at -1 so that a callback that never ran is not taken for one that saw no process
    // request. The refused file sent none, so the right value is 0.
    int processRequestsWhenUploaded = -1;
    const MemoryImportSession::Answer answer = run(imports.processFile(notes, QStringLiteral("Notes.MARKDOWN"), [&] {
        ++uploaded;
        processRequestsWhenUploaded = int(gateway().requestsTo(Repo::kMemoryImportProcessPath).size());
    }));
    ASSERT_EQ(answer.outcome, Outcome::done);
    EXPECT_EQ(uploaded, 1);
    EXPECT_EQ(processRequestsWhenUploaded, 0);
    EXPECT_GT(answer.result->items.size(), 0);
    const QJsonObject body = lastProcessBody();
    EXPECT_EQ(body.value("source"), "file");
    EXPECT_EQ(body.value("contentType"), "text/markdown");
    EXPECT_EQ(body.value("fileName"), "Notes.MARKDOWN");
    EXPECT_TRUE(body.value("fileUrl").toString().startsWith("https://")) << body.value("fileUrl").toString().toStdString();
    bool stored = false;
    // The object's key is not known here, so every stored object is searched for one that has both
    // the memory prefix in its key and the bytes of the local file.
    for (auto it = store().objects.cbegin(); it != store().objects.cend(); ++it)
        stored = stored || (it.key().contains(upload_names::kMemoryPrefix) && it.value().bytes() == bytesOf(notes));
    EXPECT_TRUE(stored) << "the file lies under the memory folder";
}

// The take goes up as one WAV of the canonical header and its samples; the local copy is gone after.
TEST_F(MemoryImportSessionTest, AVoiceTakeIsUploadedAsAWavAndItsTemporaryFileIsRemoved)
{
    scriptJobs(0);
    MemoryImportSession imports = session(fast());
    // Listed before the import and compared afterwards, so files already lying in the shared
    // temporary folder do not disturb the check.
    const QStringList before = QDir::temp().entryList({QStringLiteral("memory_import_*.wav")}, QDir::Files);
    const QByteArray pcm(32000 * 3, '\x05');
    const MemoryImportSession::Answer answer = run(imports.processVoice(pcm));
    ASSERT_EQ(answer.outcome, Outcome::done);
    EXPECT_EQ(lastProcessBody().value("source"), "voice");
    EXPECT_TRUE(lastProcessBody().value("audioUrl").toString().startsWith("https://"));
    bool stored = false;
    // The whole object is compared with wavOf() of the same samples, so a wrong header or a
    // missing byte would show.
    for (auto it = store().objects.cbegin(); it != store().objects.cend(); ++it)
        stored = stored || it.value().bytes() == MemoryImportSession::wavOf(pcm);
    EXPECT_TRUE(stored);
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("memory_import_*.wav")}, QDir::Files), before);
    // An empty take is a failure, not an import without items.
    EXPECT_EQ(run(imports.processVoice(QByteArray())).outcome, Outcome::failed);
}

} // namespace
} // namespace vexo::test
