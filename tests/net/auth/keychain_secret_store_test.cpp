#include "common/engine_plugin.h"
#include "services/auth/keychain_jobs.h"
#include "services/auth/secret_store.h"
#include "tests/support/private_session_bus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace vexo;
using keychain::JobAnswer;
using keychain::JobKind;

namespace {

// A session bus on which no secret service runs, as on a desktop without a keyring.
class KeychainWithoutSecretService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not start";
        m_savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
    }
    void TearDown() override
    {
        if (m_bus.isRunning())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_savedAddress);
    }

private:
    test::PrivateSessionBus m_bus;
    QByteArray m_savedAddress;
};

} // namespace

// The plug-in is found beside the app under its entry, and each kind of job answers exactly once,
// as a failure with its reason, when no secret service is on the bus (the store then falls back).
TEST_F(KeychainWithoutSecretService, ThePluginAnswersEachJobOnceWithItsFailure)
{
    const auto run = reinterpret_cast<keychain::RunJob>(engine_plugin::resolve(keychain::kLibrary, keychain::kRunJobEntry));
    ASSERT_NE(run, nullptr) << keychain::kLibrary << " or its entry " << keychain::kRunJobEntry << " is missing";
    const struct
    {
        const char *name;
        JobKind kind;
    } cases[] = {{"read", JobKind::Read}, {"write", JobKind::Write}, {"remove", JobKind::Remove}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int answers = 0;
        JobAnswer last;
        run(c.kind, QStringLiteral("vexo-test"), QStringLiteral("vexo.desktop.userToken"), QStringLiteral("token-1"),
            [&](const JobAnswer &answer) {
                ++answers;
                last = answer;
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 20000));
        QTest::qWait(50); // a second answer would come from the same loop
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(last.outcome, JobAnswer::Outcome::Failed);
        EXPECT_FALSE(last.error.isEmpty());
    }
}

// Without a secret service the token still round-trips, through the private file.
TEST_F(KeychainWithoutSecretService, TheTokenRoundTripsThroughThePrivateFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("secrets.json"));
    KeychainSecretStore store(QStringLiteral("vexo-test"), std::make_unique<FileSecretStore>(path));
    const QString key = QStringLiteral("vexo.desktop.userToken");

    EXPECT_TRUE(QCoro::waitFor(store.write(key, QStringLiteral("token-1"))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("token-1"));
    file.close();
    EXPECT_EQ(QCoro::waitFor(store.read(key)), std::optional<QString>(QStringLiteral("token-1")));
    EXPECT_TRUE(QCoro::waitFor(store.remove(key)));
    EXPECT_EQ(QCoro::waitFor(store.read(key)), std::nullopt);
}
