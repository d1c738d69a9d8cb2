#include "host/url_protocol.h"
#include "platform/os/local_handover.h"
#include "platform/os/registry_hive.h"
#include "platform/os/single_instance_lock.h"
#include "platform/os/url_handler_registration.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace {

// One vexo-cn process, offscreen, with its merged output collected.
class HostProcess
{
public:
    explicit HostProcess(const QStringList &arguments = {}, const QList<std::pair<QString, QString>> &variables = {})
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(VEXO_BIN_DIR "/vexo-cn"), arguments);
    }
    ~HostProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool waitForOutput(const QByteArray &text, int timeoutMs = 20000)
    {
        return waitForAnyOutput({text}, timeoutMs);
    }
    bool waitForAnyOutput(const QList<QByteArray> &texts, int timeoutMs = 20000)
    {
        const auto seen = [&] {
            const QByteArray out = output();
            return std::any_of(texts.begin(), texts.end(), [&](const QByteArray &t) { return out.contains(t); });
        };
        QElapsedTimer timer;
        timer.start();
        while (!seen() && timer.elapsed() < timeoutMs) {
            if (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning)
                break;
        }
        return seen();
    }
    int waitForExit(int timeoutMs = 20000)
    {
        EXPECT_TRUE(m_process.waitForFinished(timeoutMs)) << output().toStdString();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void stop()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

TEST(SingleInstance, SecondStartHandsOverItsUrlAndAThirdStartIsFirstAgain)
{
    auto first = std::make_unique<HostProcess>(QStringList{QStringLiteral("revidarozu://own?start=1")});
    ASSERT_TRUE(first->waitForOutput("[Host] main window shown")) << first->output().toStdString();

    HostProcess second({QStringLiteral("--foo"), QStringLiteral("revidarozu://calendar?x=1")});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("[Host] handed over to the running instance")) << second.output().toStdString();
    ASSERT_TRUE(first->waitForOutput("urlOpened sent to the app on vexo.desktop/protocol: revidarozu://calendar"))
        << first->output().toStdString();
    EXPECT_TRUE(first->output().contains("[Host] activated by a later start"));
    // The first instance's own URL reached it only as an entry argument, and the query is never logged.
    EXPECT_FALSE(first->output().contains("revidarozu://own"));
    EXPECT_FALSE(first->output().contains("x=1"));

    first->stop();
    first.reset();
    HostProcess third;
    EXPECT_TRUE(third.waitForOutput("[Host] main window shown")) << third.output().toStdString();
}

TEST(SingleInstance, ACalendarCallbackOfASecondStartReachesTheAppsProtocolListeners)
{
    HostProcess first;
    ASSERT_TRUE(first.waitForOutput("[Host] main window shown")) << first.output().toStdString();
    // The bridge binds during the app's start-up, right after its HTTP client.
    ASSERT_TRUE(first.waitForAnyOutput({"[AppBootstrap] no gateway configured", "[AppBootstrap] gateway"}))
        << first.output().toStdString();

    HostProcess second({QStringLiteral("revidarozu://calendar?provider=outlook&env=pro&requestId=r1")});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_TRUE(first.waitForOutput("[DesktopProtocol] callback for calendar")) << first.output().toStdString();
    EXPECT_FALSE(first.output().contains("requestId=r1")) << "the query never reaches the log";
    first.stop();
}

TEST(SingleInstance, HeldLockWithoutAWindowSendsNothingAndExitsZero)
{
    vexo::os::SingleInstanceLock lock(vexo::host::singleInstanceMutexName());
    ASSERT_EQ(lock.acquire(), vexo::os::SingleInstanceLock::Result::Acquired);
    HostProcess second({QStringLiteral("revidarozu://calendar")});
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(second.output().contains("nothing handed over")) << second.output().toStdString();
}

// The scheme's files are written beside the start: a start that hands over and ends at once has
// still written all of them when it exits.
TEST(SingleInstance, AStartThatEndsAtOnceHasStillRegisteredTheScheme)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral(".config"));
    const QString data = home.filePath(QStringLiteral(".local/share"));
    vexo::os::SingleInstanceLock lock(vexo::host::singleInstanceMutexName());
    ASSERT_EQ(lock.acquire(), vexo::os::SingleInstanceLock::Result::Acquired);
    HostProcess second({QStringLiteral("revidarozu://calendar")},
                       {{QStringLiteral("HOME"), home.path()},
                        {QStringLiteral("XDG_CONFIG_HOME"), config},
                        {QStringLiteral("XDG_DATA_HOME"), data}});
    ASSERT_EQ(second.waitForExit(), 0) << second.output().toStdString();

    const QString exe = QFileInfo(QStringLiteral(VEXO_BIN_DIR "/vexo-cn")).canonicalFilePath();
    vexo::os::RegistryHive hive(config + QStringLiteral("/vexo/registry/HKEY_CURRENT_USER.json"));
    const QString key = QStringLiteral("Software\\Classes\\revidarozu");
    const auto name = hive.value(key, QString());
    ASSERT_TRUE(name) << "no scheme key";
    EXPECT_EQ(name->text, QStringLiteral("URL:revidarozu"));
    EXPECT_TRUE(hive.value(key, QStringLiteral("URL Protocol")));
    const auto command = hive.value(key + QStringLiteral("\\shell\\open\\command"), QString());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->text, vexo::host::urlProtocolCommand(exe));
    QFile desktop(data + QStringLiteral("/applications/") + vexo::os::urlHandlerDesktopFileName(QStringLiteral("revidarozu")));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    EXPECT_TRUE(desktop.readAll().contains("MimeType=x-scheme-handler/revidarozu;\n"));
    QFile mimeApps(config + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(mimeApps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mimeApps.readAll().contains("x-scheme-handler/revidarozu=vexo-revidarozu-handler.desktop"));
}

// The scheme is registered on a thread of its own from the start of main; Qt must still take the
// thread that makes the application object as its main one. Which thread asks Qt first is a race
// (lost now and then on a first start in a home, more often with the process on two cores), so many
// starts: even so it can miss the fault, never report one that is not there.
TEST(SingleInstance, TheApplicationIsMadeOnQtsMainThreadBesideTheSchemesRegistration)
{
    for (int start = 0; start < 64; ++start) {
        QTemporaryDir home;
        HostProcess host({}, {{QStringLiteral("HOME"), home.path()},
                              {QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config"))},
                              {QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share"))}});
        ASSERT_TRUE(host.waitForOutput("[DesktopMultiWindowEntry]")) << host.output().toStdString();
        host.stop();
        ASSERT_FALSE(host.output().contains("not created in the main() thread"))
            << "start " << start << ":\n" << host.output().toStdString();
    }
}

// A holder that died without removing its lock file must not keep every later start out.
TEST(SingleInstance, ALockFileNoLiveProcessHoldsIsTakenOverAndTheWindowShows)
{
    // This test process holds nothing, so a file naming it is what a reused process id looks like.
    const QByteArray self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8();
    const QByteArray reused = QByteArray::number(qint64(::getpid())) + '\n' + self + '\n'
                              + QSysInfo::machineHostName().toUtf8() + '\n';
    struct Case
    {
        const char *what;
        QByteArray contents;
    };
    const Case cases[] = {
        {"left empty by a start that died before writing it", {}},
        {"naming a live process of the same program that holds no lock", reused},
    };
    const QString path = vexo::os::SingleInstanceLock::lockFilePath(vexo::host::singleInstanceMutexName());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.errorString().toStdString();
        file.write(c.contents);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        file.close();

        HostProcess host;
        EXPECT_TRUE(host.waitForOutput("[Host] main window shown")) << host.output().toStdString();
        EXPECT_FALSE(host.output().contains("nothing handed over")) << host.output().toStdString();
        // Its own lock now: a later start hands over to it.
        HostProcess later;
        EXPECT_EQ(later.waitForExit(), 0);
        EXPECT_TRUE(later.output().contains("[Host] handed over to the running instance"))
            << later.output().toStdString();
        host.stop();
        QFile::remove(path);
    }
}

namespace {

// A first instance that holds the lock and accepts hand-over connections but never answers: its
// event loop is stuck, so nothing it listens on is ever served.
class HungFirstInstance
{
public:
    explicit HungFirstInstance(const QString &name) : m_lock(name)
    {
        EXPECT_EQ(m_lock.acquire(), vexo::os::SingleInstanceLock::Result::Acquired);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(vexo::os::handoverSocketPath(name));
        EXPECT_TRUE(m_server.listen(vexo::os::handoverSocketPath(name))) << m_server.errorString().toStdString();
    }

private:
    vexo::os::SingleInstanceLock m_lock;
    QLocalServer m_server;
};

} // namespace

TEST(SingleInstance, AHungFirstInstanceIsGivenUpOnAfterTheLimit)
{
    const QString name = QStringLiteral("Local\\VexoTest.Hung");
    HungFirstInstance first(name);
    QElapsedTimer waited;
    waited.start();
    const auto result = vexo::os::sendHandover(name, {{1, QByteArrayLiteral("x")}}, std::chrono::milliseconds(300));
    EXPECT_EQ(result, vexo::os::HandoverResult::noAnswer);
    EXPECT_LT(waited.elapsed(), 10000) << "bounded by the limit, not by the peer";
    // Nobody there at all is quick and says so.
    EXPECT_EQ(vexo::os::sendHandover(QStringLiteral("Local\\VexoTest.Nobody"), {}), vexo::os::HandoverResult::noWindow);
}

TEST(SingleInstance, ASecondStartBesideAHungFirstExitsNonZeroWithAMessage)
{
    HungFirstInstance first(vexo::host::singleInstanceMutexName());
    HostProcess second({QStringLiteral("revidarozu://calendar")});
    const int code = second.waitForExit(30000);
    EXPECT_NE(code, 0) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains("[Host] the running instance did not answer within 5 s"))
        << second.output().toStdString();
}
