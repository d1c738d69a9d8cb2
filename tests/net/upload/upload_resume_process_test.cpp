#include "tests/net/upload/upload_test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

using namespace vexo;

namespace {

const char *kChildVariable = "VEXO_UPLOAD_CHILD";
const QString kResumeKey = QStringLiteral("meeting-audio:killed");

QString childValue(const char *name)
{
    return qEnvironmentVariable((QByteArray(kChildVariable) + "_" + name).constData());
}

} // namespace

// The uploading process of the test below: skipped unless that test started it.
TEST(UploadResumeChild, UploadsUntilKilled)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs only as the child of UploadResumeTest.KilledUploadResumesFromTheLastStoredPart";
    HttpHooks hooks;
    hooks.headers.userId = [] { return childValue("USER"); };
    hooks.headers.userToken = [] { return childValue("TOKEN"); };
    HttpManager http(
        [] {
            HttpConfig config;
            config.baseUrl = childValue("BASE");
            return config;
        },
        hooks);
    http.refreshHeaderCache();
    PreferenceStore prefs(childValue("PREFS"));
    SystemClock clock;
    OssStsCredentialsService credentials(http, clock);
    OssObjectClient objectStore(QUrl(childValue("BASE")));
    UploadService service(UploadEnvironment{http, prefs, credentials, objectStore, clock},
                          [] { return std::optional<QString>(childValue("USER")); });
    const auto result = QCoro::waitFor(service.uploadFile("audio/mpeg", "killed.mp3", childValue("FILE"),
                                                          {.ossPrefix = upload_names::kMeetingAudioPrefix,
                                                           .stableUploadKey = kResumeKey}));
    std::printf("child finished: %s\n", result ? "uploaded" : "failed");
}

using UploadResumeTest = test::UploadFixture;

TEST_F(UploadResumeTest, KilledUploadResumesFromTheLastStoredPart)
{
    const QString path = writeFile("killed.mp3", 16'000'000); // four parts
    // Part 3 hangs, so the process is killed while it is on the wire.
    inject(Fault::Action::delay, Kind::part, 1, 0, 60'000, 3);
    prefs.reset(); // the child owns the preferences file while it runs

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A sharded run hands its shard to children too; the child runs its one case whatever the shard.
    for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(kChildVariable, "1");
    environment.insert(QString(kChildVariable) + "_BASE", baseUrl().toString());
    environment.insert(QString(kChildVariable) + "_USER", *sessionUser);
    environment.insert(QString(kChildVariable) + "_TOKEN", userToken);
    environment.insert(QString(kChildVariable) + "_PREFS", dir.filePath("prefs.json"));
    environment.insert(QString(kChildVariable) + "_FILE", path);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UploadResumeChild.UploadsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    const bool partThreeSent = test::waitUntil([&] { return objectRequests(Kind::part) >= 3; }, 60'000);
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(partThreeSent) << "the child never reached part 3";
    ASSERT_EQ(store().uploads.size(), 1);
    EXPECT_EQ(store().uploads.begin()->parts.size(), 2);
    EXPECT_TRUE(store().objects.isEmpty());

    // A new process: nothing but the preferences file survived.
    prefs = std::make_unique<PreferenceStore>(dir.filePath("prefs.json"));
    credentials = std::make_unique<OssStsCredentialsService>(http(), *clock);
    objectStore = std::make_unique<OssObjectClient>(baseUrl());
    gateway().clearRequestLog();
    UploadService service = makeService();
    const auto result = run(service.uploadFile("audio/mpeg", "killed.mp3", path,
                                               {.ossPrefix = upload_names::kMeetingAudioPrefix, .stableUploadKey = kResumeKey}));
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::initiate), 0);
    EXPECT_EQ(objectRequests(Kind::part), 2) << "parts 3 and 4 only";
    EXPECT_EQ(store().objectForReference(result->objectUrl), bytesOf(path));
    EXPECT_FALSE(service.resumeStates().load(kResumeKey));
}
