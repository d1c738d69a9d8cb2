#pragma once

#include "mock/manual_clock.h"
#include "network/http_json.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/connector/connector_oauth_service.h"
#include "services/core/desktop_custom_protocol.h"
#include "tests/net/network/http_test_support.h"
#include "widgets/base/vexo_button.h"

#include <QJsonObject>
#include <QWidget>

#include <memory>

namespace vexo::test {

// The stand-in's connector service through a real app list and sign-in on a manual clock, for the
// screens that connect apps; the browser only records its address.
class ConnectorFlowFixture : public HttpManagerFixture
{
protected:
    // The account the browser's sign-ins link.
    static inline const QString kBrowserAccount = QStringLiteral("acct-browser");
    // The eleven languages of the catalogue, as language and region.
    static constexpr const char *kLocales[][2] = {{"zh", "CN"}, {"en", "US"}, {"zh", "HK"}, {"ja", "JP"},
                                                  {"ko", "KR"}, {"es", "MX"}, {"fil", "PH"}, {"id", "ID"},
                                                  {"vi", "VN"}, {"th", "TH"}, {"ar", "AE"}};

    // Signs that user in and builds the app list and the sign-in service on the manual clock.
    void signInWithConnectors(const QString &user)
    {
        signIn(user);
        apps = std::make_shared<ConnectorAppsNotifier>(http());
        focus = std::make_shared<StateHolder<std::optional<QString>>>();
        ConnectorOAuthService::Deps deps;
        deps.http = &http();
        deps.clock = &clock;
        deps.launcher = [this](const QUrl &url) {
            opened.append(url);
            return browserOpens;
        };
        deps.returnUri = DesktopCustomProtocol::connectorOAuthReturnUri();
        oauth = std::make_shared<ConnectorOAuthService>(std::move(deps));
    }

    // The shown button of that label in the window (a dialog's, say).
    static VexoButton *dialogButton(const QWidget &window, const QString &label)
    {
        for (VexoButton *b : window.findChildren<VexoButton *>())
            if (b->label() == label && b->isVisibleTo(&window))
                return b;
        return nullptr;
    }
    // The browser's part of the newest session: it settles with that status.
    void browserCompletes(const QString &status)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"status", status}, {"account_id", kBrowserAccount}});
        ASSERT_TRUE(HttpJson::wireEnvelope(run(HttpJson::post(http(), QStringLiteral("/__control/connector/complete"),
                                                              std::move(args))))
                        .isOk());
    }
    // The sign-in's next 2 s check, once it waits for one (its timer is the clock's only one).
    void nextCheck()
    {
        ASSERT_TRUE(waitUntil([&] { return clock.activeTimerCount() > 0; }));
        clock.advanceBy(ConnectorOAuthService::kPollIntervalMs);
    }
    [[nodiscard]] qsizetype sessionsCreated(const QString &provider)
    {
        return gateway().requestsTo(QStringLiteral("/connector/v1/oauth/%1/app-sessions").arg(provider)).size();
    }

    ManualClock clock;
    std::shared_ptr<ConnectorAppsNotifier> apps;
    std::shared_ptr<StateHolder<std::optional<QString>>> focus;
    std::shared_ptr<ConnectorOAuthService> oauth;
    QList<QUrl> opened;
    // False: the desktop has no browser to open (the address is still recorded).
    bool browserOpens = true;
};

} // namespace vexo::test
