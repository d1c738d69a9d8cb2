#include "services/upload/upload_multipart_state.h"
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

// Where the kill falls while part 3 is on the wire: after the state naming parts 1 and 2 is on
// disk, or before it got there (the state still names part 1 alone, one part behind the store).
struct KilledUploadCase
{
    const char *name;
    bool stateBehindTheStore;
    int partsResent;
};

class UploadResumeTest : public test::UploadFixture, public ::testing::WithParamInterface<KilledUploadCase>
{
protected:
    // The part numbers of the resume state as the file on disk holds it now.
    [[nodiscard]] QList<int> partsOnDisk() const
    {
        PreferenceStore onDisk(dir.filePath("prefs.json"));
        QList<int> numbers;
        if (const auto state = UploadMultipartStateStore(onDisk).load(kResumeKey))
            for (const OssMultipartPart &part : state->parts)
                numbers.append(part.number);
        return numbers;
    }
};

TEST_P(UploadResumeTest, KilledUploadResumesFromTheLastStoredPart)
{
    const KilledUploadCase &c = GetParam();
    const QString path = writeFile("killed.mp3", 16'000'000); // four parts
    // Part 3 hangs, so the process is killed while it is on the wire.
    inject(Fault::Action::delay, Kind::part, 1, 0, 60'000, 3);
    // Part 2 is slow, so the state naming part 1 alone can be taken while it lasts.
    if (c.stateBehindTheStore)
        inject(Fault::Action::delay, Kind::part, 1, 0, 1'500, 2);
    prefs.reset(); // the child owns the preferences file while it runs
    const QString prefsPath = dir.filePath("prefs.json");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A sharded run hands its shard to children too; the child runs its one case whatever the shard.
    for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(kChildVariable, "1");
    environment.insert(QString(kChildVariable) + "_BASE", baseUrl().toString());
    environment.insert(QString(kChildVariable) + "_USER", *sessionUser);
    environment.insert(QString(kChildVariable) + "_TOKEN", userToken);
    environment.insert(QString(kChildVariable) + "_PREFS", prefsPath);
    environment.insert(QString(kChildVariable) + "_FILE", path);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UploadResumeChild.UploadsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray earlierFile;
    if (c.stateBehindTheStore) {
        const bool partOneOnDisk = test::waitUntil([&] { return partsOnDisk() == QList<int>{1}; }, 60'000);
        QFile file(prefsPath);
        if (partOneOnDisk && file.open(QIODevice::ReadOnly))
            earlierFile = file.readAll();
        ASSERT_FALSE(earlierFile.isEmpty()) << "the state never named part 1 alone";
    }
    // Once part 3 is at the store, its predecessors' state is on disk within moments.
    const bool partThreeSent = test::waitUntil(
        [&] { return objectRequests(Kind::part) >= 3 && partsOnDisk() == QList<int>{1, 2}; }, 60'000);
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(partThreeSent) << "the child never reached part 3 with parts 1 and 2 on disk";
    ASSERT_EQ(store().uploads.size(), 1);
    EXPECT_EQ(store().uploads.begin()->parts.size(), 2);
    EXPECT_TRUE(store().objects.isEmpty());
    if (c.stateBehindTheStore) {
        // The kill came before the second part's state reached the disk.
        QFile file(prefsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(earlierFile), earlierFile.size());
        file.close();
        ASSERT_EQ(partsOnDisk(), QList<int>{1});
    }

    // A new process: nothing but the preferences file survived.
    prefs = std::make_unique<PreferenceStore>(prefsPath);
    credentials = std::make_unique<OssStsCredentialsService>(http(), *clock);
    objectStore = std::make_unique<OssObjectClient>(baseUrl());
    gateway().clearRequestLog();
    UploadService service = makeService();
    const auto result = run(service.uploadFile("audio/mpeg", "killed.mp3", path,
                                               {.ossPrefix = upload_names::kMeetingAudioPrefix, .stableUploadKey = kResumeKey}));
    ASSERT_TRUE(result);
    EXPECT_EQ(objectRequests(Kind::initiate), 0);
    EXPECT_EQ(objectRequests(Kind::part), c.partsResent);
    EXPECT_EQ(store().objectForReference(result->objectUrl), bytesOf(path));
    EXPECT_FALSE(service.resumeStates().load(kResumeKey));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, UploadResumeTest,
                         ::testing::Values(KilledUploadCase{"StateOnDisk", false, 2},
                                           KilledUploadCase{"StateOnePartBehind", true, 3}),
                         [](const ::testing::TestParamInfo<KilledUploadCase> &info) { return std::string(info.param.name); });
