#pragma once

// The real app (vexo-cn) on a private display, signed in against the in-process stand-in as a user
// who went through the first-run steps before, with the pointer and the window manager's requests
// to drive it.

#include "tests/host/integration/host_on_display.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/private_display.h"
#include "tools/gateway/account_state.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace vexo::test {

class SignedInHost : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        ASSERT_TRUE(x.isOpen());
        ASSERT_TRUE(home.isValid());
        runtime = home.filePath(QStringLiteral("XDG_RUNTIME_DIR"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        storeSignedInSession();
    }

    // The session a signed-in user left behind, in the app's own files: the user id in its
    // preferences, the token the stand-in issued in the private token file used without a keychain.
    // The user went through the first-run steps before, so the app opens on the shell.
    void storeSignedInSession()
    {
        const QString userId = gateway().areaState<vexo::gateway::AccountState>().userForMobile(QStringLiteral("13800000057")).userId;
        setOnboardingDone(userId);
        const QString support = home.filePath(QStringLiteral("XDG_DATA_HOME/vexo-cn"));
        ASSERT_TRUE(QDir().mkpath(support));
        // Chinese, as the places the tests click are laid out, whatever the machine's language.
        writeJson(support + QStringLiteral("/shared_preferences.json"),
                  {{QStringLiteral("vexo.desktop.userId"), userId}, {QStringLiteral("vexo.desktop.quarnLocale"), QStringLiteral("zh_CN")}});
        writeJson(support + QStringLiteral("/secrets.json"), {{QStringLiteral("vexo.desktop.userToken"), issueToken(userId)}});
    }
    // Through the stand-in's control route, as the user's earlier run left it at the server.
    void setOnboardingDone(const QString &userId, bool completed = true)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/onboarding"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{QStringLiteral("userId"), userId}, {QStringLiteral("completed"), completed}};
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return reply->isFinished(); }, 10000));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    }
    static void writeJson(const QString &path, const QJsonObject &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(content).toJson());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    [[nodiscard]] QProcessEnvironment gatewayEnvironment() const
    {
        QProcessEnvironment env;
        const QString url = baseUrl().toString();
        env.insert(QStringLiteral("VEXO_GATEWAY_URL"), url);
        env.insert(QStringLiteral("VEXO_FRONTEND_URL"), url);
        env.insert(QStringLiteral("VEXO_OSS_ENDPOINT_URL"), url);
        return env;
    }

    // xdotool on the private display: the pointer and the keyboard as a user drives them.
    void xdotool(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(process.waitForFinished(10000)) << "xdotool did not run";
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    // A left click at a point of the window, as the pointer gives it.
    void click(xcb_window_t window, int x, int y)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window), QString::number(x),
                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }
    static void settle(int ms) { (void)HostOnDisplay::waitFor([] { return false; }, ms); }

    [[nodiscard]] std::optional<xcb_window_t> mainWindow() const
    {
        for (const xcb_window_t window : x.closableWindows())
            if (x.title(window) == QLatin1String("Vexo"))
                return window;
        return std::nullopt;
    }
    void clickMain(int x, int y)
    {
        const std::optional<xcb_window_t> main = mainWindow();
        ASSERT_TRUE(main.has_value()) << "the main window is not on show";
        click(*main, x, y);
    }

    [[nodiscard]] bool shown(xcb_window_t window) const
    {
        const std::vector<xcb_window_t> windows = x.closableWindows();
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }

    // The lines of the app's log files whose names begin with prefix, oldest file first.
    [[nodiscard]] QStringList logLines(const QString &prefix) const
    {
        const QDir folder(home.filePath(QStringLiteral("XDG_DATA_HOME/vexo-cn/talker_logs")));
        QStringList lines;
        for (const QFileInfo &file :
             folder.entryInfoList({prefix + QStringLiteral("*.log")}, QDir::Files, QDir::Time | QDir::Reversed)) {
            QFile in(file.filePath());
            if (in.open(QIODevice::ReadOnly))
                lines << QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        return lines;
    }

    vexo::test::PrivateDisplay display;
    XConnection x{display.name()};
    QTemporaryDir home;
    QString runtime;
};

} // namespace vexo::test
