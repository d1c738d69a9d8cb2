#pragma once

#include "services/core/app_update.h"
#include "utils/external_url.h"
#include "widgets/base/vexo_dialog.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class AuthStateNotifier;
class MessageFacility;

// Wraps the main window's routes: checks for an update after the first frame, every hour and on each
// sign-in (signed in only), and while a forced update is pending blocks the whole window behind a
// modal that cannot be dismissed and offers only the download page.
class AppUpdateGate : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCheckIntervalMs = 3600 * 1000;

    struct Options
    {
        ExternalUrlLauncher launcher;
        const MessageFacility *messages = nullptr; // the window's texts when null
        int checkIntervalMs = kCheckIntervalMs;
    };

    // The gate takes the child over and keeps it under the modal.
    AppUpdateGate(AppUpdateController &controller, AuthStateNotifier &auth, QWidget *child, Options options,
                  QWidget *parent = nullptr);
    ~AppUpdateGate() override;

    [[nodiscard]] QWidget *child() const { return m_child; }
    // The forced-update modal while it is shown; null otherwise.
    [[nodiscard]] VexoDialogRoute *forcedUpdateRoute() const { return m_route; }
    [[nodiscard]] VexoDesktopDialogPanel *forcedUpdatePanel() const { return m_panel; }

private:
    void checkIfSignedIn();
    void onAuthChanged();
    void syncModal();
    void rebuildPanel();
    void openDownloadPage();

    AppUpdateController &m_controller;
    AuthStateNotifier &m_auth;
    QWidget *m_child;
    Options m_options;
    QTimer m_hourly;
    std::optional<int> m_lastAuthStatus;
    QPointer<VexoDialogRoute> m_route;
    QPointer<VexoDesktopDialogPanel> m_panel;
    std::optional<AppUpdateRelease> m_shownRelease;
    bool m_opening = false;
    bool m_openFailed = false;
};

} // namespace vexo
