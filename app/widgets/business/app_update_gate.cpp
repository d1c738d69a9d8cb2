#include "widgets/business/app_update_gate.h"

#include "generated/l10n.h"
#include "providers/auth_state.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QVBoxLayout>

namespace vexo {

namespace {

S textsOf(const MessageFacility *messages, const QWidget *widget)
{
    return messages ? S::of(*messages) : windowTexts(widget);
}

bool sameRelease(const AppUpdateRelease &a, const AppUpdateRelease &b)
{
    return a.title == b.title && a.description == b.description && a.downloadUrl == b.downloadUrl
           && a.backupUrl == b.backupUrl;
}

} // namespace

AppUpdateGate::AppUpdateGate(AppUpdateController &controller, AuthStateNotifier &auth, QWidget *child,
                             Options options, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_auth(auth), m_child(child), m_options(std::move(options))
{
    setObjectName(QStringLiteral("vexoAppUpdateGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_child);

    m_hourly.setInterval(m_options.checkIntervalMs);
    connect(&m_hourly, &QTimer::timeout, this, &AppUpdateGate::checkIfSignedIn);
    connect(&m_controller, &AppUpdateController::stateChanged, this, &AppUpdateGate::syncModal);
    connect(&m_auth, &AuthStateNotifier::changed, this, &AppUpdateGate::onAuthChanged);
    m_lastAuthStatus = static_cast<int>(m_auth.state().status);
    // The first check waits for the first frame; the hour counts from then, whatever the sign-in time.
    QTimer::singleShot(0, this, [this] {
        checkIfSignedIn();
        m_hourly.start();
    });
    syncModal();
}

AppUpdateGate::~AppUpdateGate()
{
    m_hourly.stop();
    if (m_route)
        delete m_route.data();
}

void AppUpdateGate::checkIfSignedIn()
{
    if (m_auth.state().status != AuthStatus::signedIn)
        return;
    m_controller.checkForUpdate(); // not awaited: the state change drives the modal
}

void AppUpdateGate::onAuthChanged()
{
    const int status = static_cast<int>(m_auth.state().status);
    const bool becameSignedIn = status == static_cast<int>(AuthStatus::signedIn) && m_lastAuthStatus != status;
    m_lastAuthStatus = status;
    if (becameSignedIn)
        checkIfSignedIn();
}

void AppUpdateGate::syncModal()
{
    if (m_route && m_route->isClosed()) {
        m_route = nullptr;
        m_panel = nullptr;
    }
    const auto &release = m_controller.state().release;
    const bool forced = release && release->isForced();
    // The routes underneath take no focus and no input while blocked (Tab cannot reach them).
    m_child->setEnabled(!forced);
    if (!forced) {
        m_shownRelease.reset();
        if (m_route)
            m_route->close();
        m_route = nullptr;
        m_panel = nullptr;
        return;
    }
    if (m_route && m_shownRelease && sameRelease(*m_shownRelease, *release))
        return;
    m_shownRelease = release;
    if (!m_route) {
        QWidget *host = window();
        // The window owns the route; the barrier never dismisses it and swallows Escape.
        m_route = new VexoDialogRoute(host, false, {});
        m_route->setObjectName(QStringLiteral("vexoForcedUpdateModal"));
        m_route->setAccessibleName(textsOf(m_options.messages, this).appUpdateActionLabel());
        // Whoever else closes it (a sweep of the window's dialogs on sign-out), the block comes back
        // while the forced release is pending.
        connect(m_route, &VexoDialogRoute::closed, this, [this] { QTimer::singleShot(0, this, &AppUpdateGate::syncModal); });
    }
    rebuildPanel();
}

void AppUpdateGate::rebuildPanel()
{
    if (!m_route || !m_shownRelease)
        return;
    const S s = textsOf(m_options.messages, this);
    VexoDesktopDialogPanel::Options panel;
    panel.title = m_shownRelease->title.value_or(s.appUpdateDefaultTitle());
    panel.message = m_shownRelease->description.value_or(s.appUpdateDefaultDescription());
    if (m_openFailed) {
        panel.body = new VexoText(s.appUpdateOpenFailed(), {VexoTextVariant::body, VexoTextTone::danger}); // panel takes it
        panel.body->setObjectName(QStringLiteral("vexoForcedUpdateOpenFailed"));
    }
    VexoDesktopDialogAction action;
    action.label = s.appUpdateNow();
    action.onPressed = [this] { openDownloadPage(); };
    action.loading = m_opening;
    panel.primaryAction = action;
    panel.width = VexoDesktopDialogWidth::standard;

    if (m_panel)
        m_panel->deleteLater(); // may be inside its own button's click
    m_panel = new VexoDesktopDialogPanel(std::move(panel), m_route); // owned by the route
    m_panel->setObjectName(QStringLiteral("vexoForcedUpdatePanel"));
    m_route->setPanel(m_panel);
}

void AppUpdateGate::openDownloadPage()
{
    if (m_opening || !m_shownRelease)
        return;
    m_opening = true;
    m_openFailed = false;
    rebuildPanel();
    // The busy state shows before the browser is asked; a second press meanwhile does nothing.
    QTimer::singleShot(0, this, [this] {
        const std::optional<AppUpdateRelease> release = m_shownRelease;
        const bool opened = release && m_options.launcher && AppUpdateLauncher::open(m_options.launcher, *release);
        m_opening = false;
        m_openFailed = !opened;
        rebuildPanel();
    });
}

} // namespace vexo
