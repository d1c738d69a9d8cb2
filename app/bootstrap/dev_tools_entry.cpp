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

#include <QApplication>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QWidget>

#include <algorithm>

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
    m_badge->installEventFilter(this);
    m_host->installEventFilter(this);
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

void DevToolsEntry::keepInside(QPoint topLeft)
{
    const int x = std::clamp(topLeft.x(), 0, std::max(0, m_host->width() - m_badge->width()));
    const int y = std::clamp(topLeft.y(), 0, std::max(0, m_host->height() - m_badge->height()));
    m_badge->move(x, y);
}

bool DevToolsEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::Resize)
            keepInside(m_badge->pos());
        return false;
    }
    if (watched != m_badge)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_grab = mouse->position().toPoint();
            m_dragging = false;
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_grab || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint delta = mouse->position().toPoint() - *m_grab;
        if (!m_dragging && delta.manhattanLength() < QApplication::startDragDistance())
            return false;
        m_dragging = true;
        keepInside(m_badge->pos() + delta);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const bool dragged = m_dragging;
        m_grab.reset();
        m_dragging = false;
        if (!dragged)
            return false;
        // The button sees the release outside itself, so it settles without a tap.
        QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier);
        m_badge->removeEventFilter(this);
        QCoreApplication::sendEvent(m_badge, &away);
        m_badge->installEventFilter(this);
        return true;
    }
    default: return false;
    }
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
