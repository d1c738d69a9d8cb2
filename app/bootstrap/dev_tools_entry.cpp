#include "bootstrap/dev_tools_entry.h"

#include "app/app_context.h"
#include "app/vexo_dev_tools_unlock.h"
#include "network/http_manager.h"
#include "pages/dev/feature_test_page.h"
#include "pages/dev/feature_test_user_info_page.h"
#include "providers/app_providers.h"
#include "services/auth/auth_service.h"
#include "services/core/desktop_log_session.h"
#include "services/core/accept_language.h"
#include "services/core/timezone_service.h"
#include "services/core/window_core_services.h"
#include "widgets/base/vexo_button.h"

#include <QCoreApplication>
#include <QStackedLayout>
#include <QWidget>

namespace vexo {

namespace {

FeatureTestUserInfoSnapshot snapshotOf(AppContext &context)
{
    FeatureTestUserInfoSnapshot snapshot;
    if (const std::shared_ptr<AuthService> auth = context.providers().read(authServiceProvider)) {
        snapshot.session = auth->session();
        snapshot.environment = auth->environment();
    }
    WindowCoreServices &core = WindowCoreServices::ensure(context);
    snapshot.timezone = core.timezone().current();
    snapshot.acceptLanguage = core.language().current();
    snapshot.appVersion = QCoreApplication::applicationVersion();
    snapshot.headers = context.http().syncHeaders();
    return snapshot;
}

} // namespace

DevToolsEntry::DevToolsEntry(AppContext &context, QWidget *host, QStackedLayout &routes)
    : QObject(host)
    , m_context(context)
    , m_host(host)
    , m_routes(routes)
    , m_badge(new VexoButton(QStringLiteral("DEV"), [this] { openFeatureTests(); },
                             {.variant = VexoButtonVariant::accent, .size = VexoControlSize::xs}, host))
{
    m_badge->setObjectName(QStringLiteral("devToolsBadge"));
    m_badge->move(16, 16);
    connect(&m_context.devTools(), &VexoDevToolsUnlock::changed, this, &DevToolsEntry::follow);
    follow(m_context.devTools().isUnlocked());
}

void DevToolsEntry::follow(bool unlocked)
{
    m_badge->adjustSize();
    m_badge->setVisible(unlocked);
    if (unlocked)
        m_badge->raise();
}

void DevToolsEntry::openFeatureTests()
{
    auto *logs = m_context.findChild<DesktopLogSession *>(QString(), Qt::FindDirectChildrenOnly);
    if (!logs || !m_context.devTools().isUnlocked())
        return;
    auto *hub = new FeatureTestPage({*logs, [this] { return snapshotOf(m_context); }, {}, {}});
    connect(hub, &FeatureTestPage::pageRequested, this, [this](QWidget *page) {
        if (auto *info = qobject_cast<FeatureTestUserInfoPage *>(page))
            connect(info, &FeatureTestUserInfoPage::backRequested, this, [this, info] { pop(info); });
        push(page);
    });
    connect(hub, &FeatureTestPage::backRequested, this, [this, hub] { pop(hub); });
    push(hub);
}

void DevToolsEntry::push(QWidget *page)
{
    // The page it covers, shown again when it goes.
    m_under.insert(page, m_routes.currentWidget());
    m_routes.addWidget(page);
    m_routes.setCurrentWidget(page);
    m_badge->raise();
}

void DevToolsEntry::pop(QWidget *page)
{
    const QPointer<QWidget> under = m_under.take(page);
    m_routes.removeWidget(page);
    if (under && m_routes.indexOf(under) >= 0)
        m_routes.setCurrentWidget(under);
    page->deleteLater();
}

} // namespace vexo
