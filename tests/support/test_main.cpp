// Shared GoogleTest main: a Qt application object, private XDG folders, and no road to the user's own
// desktop session (session bus, keyring, sound server) for every test process.

#include "tests/support/quit_application.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void pointFoldersAt(const QString &root)
{
    const struct
    {
        const char *name;
        const char *sub;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto &folder : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(folder.sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(folder.name, path.toUtf8());
    }
}

// The session bus and the sound server point at sockets inside the private runtime folder where
// nothing listens, so a test that reaches for them fails at once instead of using the developer's
// keyring or speakers. Audio tests get the private sound server their fixture started.
void isolateSessionServices(const QString &root)
{
    const QByteArray runtime = (root + QStringLiteral("/runtime")).toUtf8();
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/no-session-bus");
    const QByteArray soundDir = qgetenv("VEXO_TEST_PULSE_DIR");
    qputenv("PULSE_SERVER", soundDir.isEmpty() ? "unix:" + runtime + "/no-sound-server" : "unix:" + soundDir + "/native");
    for (const char *name : {"PULSE_COOKIE", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"})
        qunsetenv(name);
}

// Where the audio fixture could start no sound server it says why; every audio test then reports
// itself skipped with that reason rather than failing on a missing server or passing untested.
class SoundServerGate : public ::testing::Environment
{
public:
    explicit SoundServerGate(QString reason) : m_reason(std::move(reason)) {}
    void SetUp() override { GTEST_SKIP() << m_reason.toStdString(); }

private:
    QString m_reason;
};

QString soundServerUnavailableReason()
{
    const QString dir = qEnvironmentVariable("VEXO_TEST_PULSE_DIR");
    if (dir.isEmpty())
        return {};
    QFile marker(dir + QStringLiteral("/unavailable"));
    if (!marker.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("no private sound server: ") + QString::fromUtf8(marker.readAll()).trimmed();
}

// Each test starts with the pointer away from every window, as in a process of its own. The
// pointer is the process's: one an earlier test left where its window was hovers whatever a
// later test shows in that place (a message's actions, a row's menu button), though no test
// moved it there.
class PointerAway : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        // Only the offscreen platform: on a real display the pointer would stop at the screen's
        // edge, which may lie inside a window.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        QCursor::setPos(QPoint(-100000, -100000));
        QCoreApplication::processEvents();
    }
};


// Each test starts with the application's language state as the process began: the locale, the
// layout direction and no Qt translator a test's window installed. A window switched to Arabic
// installs Qt's own Arabic texts for the application, which turns the application's direction
// right to left; every window opened afterwards without a direction of its own then lays out
// mirrored, in whatever test opens it. VEXO_TEST_REPORT_LEAKS=1 names the tests that left any.
class LanguageStateReset : public ::testing::EmptyTestEventListener
{
public:
    LanguageStateReset() : m_direction(QGuiApplication::layoutDirection()) {}

    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_translators.clear();
        for (QTranslator *translator : qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly))
            m_translators.emplace_back(translator);
    }

    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        QStringList left;
        for (QTranslator *translator : qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly)) {
            if (std::find(m_translators.begin(), m_translators.end(), translator) != m_translators.end())
                continue;
            left.append(QStringLiteral("Qt translator ") + translator->language());
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        // The language change the removal sends sets an automatic direction anew.
        QCoreApplication::processEvents();
        if (QGuiApplication::layoutDirection() != m_direction)
            left.append(QStringLiteral("layout direction"));
        // Automatic again in any case: a direction set outright, even the same one, keeps Qt's
        // Arabic texts from turning the application right to left in later tests.
        QGuiApplication::setLayoutDirection(Qt::LayoutDirectionAuto);
        if (QLocale() != m_locale) {
            left.append(QStringLiteral("default locale ") + QLocale().name());
            QLocale::setDefault(m_locale);
        }
        if (!left.isEmpty() && qEnvironmentVariableIntValue("VEXO_TEST_REPORT_LEAKS") != 0)
            std::fprintf(stderr, "[test state] %s.%s left: %s\n", info.test_suite_name(), info.name(),
                         qPrintable(left.join(QStringLiteral(", "))));
    }

private:
    Qt::LayoutDirection m_direction;
    QLocale m_locale;
    std::vector<QPointer<QTranslator>> m_translators;
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/vexo-test-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a private test folder\n");
        return 2;
    }
    pointFoldersAt(root.path());
    isolateSessionServices(root.path());
    if (const QString reason = soundServerUnavailableReason(); !reason.isEmpty())
        ::testing::AddGlobalTestEnvironment(new SoundServerGate(reason)); // gtest owns environments

    if (qEnvironmentVariableIntValue("VEXO_TEST_DISPLAY") == 0)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A run may ask for the engine's GPU path, as the app takes it (the display area runs once so).
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // Formulas run in Qt's JavaScript interpreter, as the host sets it.
    if (!qEnvironmentVariableIsSet("QV4_FORCE_INTERPRETER"))
        qputenv("QV4_FORCE_INTERPRETER", "1");
    // Players use the FFmpeg back end, chosen before any thread runs, as the host chooses it.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // No shared GL context before the application object, as in the host: the web engine's plug-in
    // makes one when the first diagram opens it.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vexo"));
    QCoreApplication::setApplicationName(QStringLiteral("vexo-tests"));

    ::testing::UnitTest::GetInstance()->listeners().Append(new PointerAway); // gtest owns listeners
    ::testing::UnitTest::GetInstance()->listeners().Append(new LanguageStateReset);
    const int result = RUN_ALL_TESTS();
    // Quit as the app does, so that what quitting ends (requests still under way, with the network
    // threads that carry them) is gone before the application object.
    vexo::test::quitApplication();
    return result;
}
