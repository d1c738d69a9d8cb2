#include "pages/shell/desktop_shell_page.h"
#include "common/freed_memory.h"

#include "generated/l10n.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "pages/shell/shell_account_menu.h"
#include "pages/shell/shell_geometry.h"
#include "pages/shell/shell_leave_guard.h"
#include "pages/shell/shell_sidebar.h"
#include "providers/account_providers.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "providers/shell_providers.h"
#include "services/auth/auth_service.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace vexo {

ShellModulePlaceholder::ShellModulePlaceholder(const QString &navId, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shellModulePlaceholder"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *title = new VexoText(QString(), {.variant = VexoTextVariant::title, .tone = VexoTextTone::secondary,
                                           .textAlign = Qt::AlignHCenter},
                               this);
    bindWindowTexts(title, [title, navId](const S &s) { title->setText(DesktopShellPage::moduleName(s, navId)); });
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

DesktopShellPage::DesktopShellPage(ProviderContainer &providers, QWidget *parent, PageFactories factories)
    : QWidget(parent), m_providers(providers), m_factories(std::move(factories))
{
    setObjectName(QStringLiteral("desktopShellPage"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new ShellSidebar(this);
    row->addWidget(m_sidebar);
    // The module's page, with room for one page pushed over it (the message center).
    auto *content = new QWidget(this);
    m_contentStack = new QStackedLayout(content);
    m_moduleHost = new QWidget(content);
    m_contentLayout = new QVBoxLayout(m_moduleHost);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentStack->addWidget(m_moduleHost);
    row->addWidget(content, 1);

    auto nav = m_providers.read(shellNavIdProvider);
    auto collapsed = m_providers.read(sidebarCollapsedProvider);
    connect(m_sidebar, &ShellSidebar::navRequested, this, [this, nav](const QString &id) {
        // The home entry is the new-chat action: the chat is reset before its page shows.
        if (id == QLatin1String("home"))
            emit newChatRequested();
        // The pick shows even when it is the module under the message center page, which the id alone
        // would not change.
        closeMessageCenter();
        nav->setState(id);
    });
    connect(m_sidebar, &ShellSidebar::collapseToggled, this,
            [collapsed] { collapsed->setState(!collapsed->state()); });
    connect(nav.get(), &StateHolderBase::changed, this, [this, nav] { showModule(nav->state()); });
    connect(collapsed.get(), &StateHolderBase::changed, this, [this] { applyCollapsed(); });
    connect(m_sidebar, &ShellSidebar::accountMenuRequested, this, [this] { openAccountMenu(); });
    connect(m_sidebar, &ShellSidebar::notificationsRequested, this, [this] {
        // The entry toggles; a panel closed by itself (hidden) is replaced by a fresh one.
        if (QWidget *panel = std::exchange(m_openPanel, nullptr)) {
            const bool wasOpen = panel->isVisible();
            panel->close();
            panel->deleteLater();
            if (wasOpen)
                return;
        }
        if (m_notificationPanel)
            m_openPanel = m_notificationPanel(window());
    });
    // The deep link into settings: open at the key, then clear it.
    auto pendingSettings = m_providers.read(pendingSettingsMenuKeyProvider);
    connect(pendingSettings.get(), &StateHolderBase::changed, this, [this, pendingSettings] {
        const std::optional<AccountMenuKey> key = pendingSettings->state();
        if (!key)
            return;
        pendingSettings->setState(std::nullopt);
        openSettings(key);
    });
    // Most pages the start and a module's first layout and drawing read from the libraries and
    // fonts are not read again; a settled screen keeps only what it still uses mapped.
    m_settledTimer = newSettledScreenTimer(this);
    m_unreadTimer = new QTimer(this); // owned by this
    m_unreadTimer->setSingleShot(true);
    m_unreadTimer->setInterval(1000);
    connect(m_unreadTimer, &QTimer::timeout, this, &DesktopShellPage::reloadMeetingBadge);
    // The account entry names the user as the menu does: from the profile summary once it is known.
    if (auto summary = m_providers.read(userProfileSummaryProvider))
        connect(summary.get(), &CachedStateHolder::changed, this,
                [this] { m_sidebar->setAccountName(accountNickname()); });
    m_sidebar->setAccountName(accountNickname());
    applyCollapsed();
    showModule(nav->state());
    VexoThemeScope::follow(this, [this] { update(); });
}

void DesktopShellPage::leaveTo(const QString &navId)
{
    const QScopedValueRollback<bool> leaving(m_leaving, true);
    const auto nav = m_providers.read(shellNavIdProvider);
    if (nav && nav->state() != navId)
        nav->setState(navId);
    else
        showModule(navId);
}

QString DesktopShellPage::normalizedNavId(const QString &navId)
{
    static const QStringList known{QStringLiteral("home"), QStringLiteral("meeting"), QStringLiteral("calendar"),
                                   QStringLiteral("translation"), QStringLiteral("connectors")};
    return known.contains(navId) ? navId : QStringLiteral("home");
}

QString DesktopShellPage::moduleName(const S &s, const QString &navId)
{
    return ShellSidebar::moduleLabel(s, normalizedNavId(navId));
}

void DesktopShellPage::setPageFactory(const QString &navId, PageFactory factory)
{
    m_factories[navId] = std::move(factory);
    if (normalizedNavId(m_navId) == navId) {
        m_navId.clear(); // rebuild with the new factory
        showModule(m_providers.read(shellNavIdProvider)->state());
    }
}

void DesktopShellPage::showModule(const QString &requested)
{
    const QString navId = normalizedNavId(requested);
    if (navId == m_navId && m_page)
        return;
    if (auto *guard = dynamic_cast<ShellLeaveGuard *>(m_page.data()); guard && !m_leaving) {
        QPointer<DesktopShellPage> self(this);
        const bool held = guard->holdLeave([self, navId] {
            if (self)
                self->leaveTo(navId);
        });
        if (held) {
            // The page stays until its user agrees; the navigation shows it still.
            qInfo().noquote() << QStringLiteral("[Shell] module %1 holds the switch to %2").arg(m_navId, navId);
            if (const auto nav = m_providers.read(shellNavIdProvider); nav && nav->state() != m_navId)
                nav->setState(m_navId);
            syncSidebarHighlight();
            return;
        }
    }
    closeMessageCenter();
    if (m_page) {
        emit moduleLeaving();
        // The old page goes now, not at some later event-loop turn: it must stop listening at once.
        QWidget *old = m_page;
        m_contentLayout->removeWidget(old);
        delete old;
    }
    m_navId = navId;
    QWidget *page = nullptr;
    if (auto it = m_factories.find(navId); it != m_factories.end() && it->second)
        page = it->second(this);
    if (!page)
        page = new ShellModulePlaceholder(navId, this);
    m_page = page;
    m_contentLayout->addWidget(page);
    syncSidebarHighlight();
    qInfo() << "[Shell] module" << navId;
    m_settledTimer->start();
    emit pageChanged(navId);
}

namespace {

// Hiding a page that holds the focus makes Qt hand it on in tab order, as if Tab had been pressed: it lands
// on the sidebar's first entry, which then shows a keyboard ring and collapses the sidebar on a Space. The
// focus is taken off first, and the caller gives it to the page that comes up.
QWidget *takeFocusFrom(QWidget *outgoing)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !outgoing || (focused != outgoing && !outgoing->isAncestorOf(focused)))
        return nullptr;
    focused->clearFocus();
    return focused;
}

} // namespace

void DesktopShellPage::setMessageCenterPageFactory(RoutePageFactory factory)
{
    m_messageCenterPage = std::move(factory);
}

bool DesktopShellPage::openMessageCenter()
{
    if (m_route && m_routeIsMessageCenter)
        return true;
    if (!m_messageCenterPage) {
        qInfo("[Shell] the message center is not available yet");
        return false;
    }
    return pushRoute(m_messageCenterPage, true) != nullptr;
}

QWidget *DesktopShellPage::pushModulePage(const RoutePageFactory &factory)
{
    return factory ? pushRoute(factory, false) : nullptr;
}

QWidget *DesktopShellPage::pushRoute(const RoutePageFactory &factory, bool messageCenter)
{
    closeRoute();
    emit moduleLeaving();
    QPointer<DesktopShellPage> self(this);
    auto pushed = std::make_shared<QPointer<QWidget>>();
    QWidget *page = factory(m_moduleHost->parentWidget(), [self, pushed] {
        // Later, so the page's own button handler is not deleted under it; only this page, not
        // one pushed after it.
        QTimer::singleShot(0, self, [self, page = *pushed] {
            if (self && page && self->m_route == page)
                self->closeRoute();
        });
    });
    if (!page)
        return nullptr;
    *pushed = page;
    m_route = page;
    m_routeIsMessageCenter = messageCenter;
    m_moduleFocus = takeFocusFrom(m_moduleHost);
    m_contentStack->addWidget(page);
    m_contentStack->setCurrentWidget(page);
    if (m_moduleFocus)
        page->setFocus(Qt::OtherFocusReason);
    syncSidebarHighlight();
    return page;
}

void DesktopShellPage::closeMessageCenter()
{
    closeRoute();
}

void DesktopShellPage::closeRoute()
{
    if (!m_route)
        return;
    QWidget *route = m_route;
    m_route = nullptr;
    const bool hadFocus = takeFocusFrom(route) != nullptr;
    m_contentStack->removeWidget(route);
    delete route;
    m_contentStack->setCurrentWidget(m_moduleHost);
    // Back where it was in the module, when that is still there.
    if (hadFocus) {
        QWidget *back = m_moduleFocus && m_moduleHost->isAncestorOf(m_moduleFocus) && m_moduleFocus->isVisible()
            ? m_moduleFocus.data()
            : m_moduleHost;
        back->setFocus(Qt::OtherFocusReason);
    }
    m_moduleFocus = nullptr;
    syncSidebarHighlight();
}

void DesktopShellPage::setNotificationPanelOpen(bool open)
{
    m_notificationPanelOpen = open;
    syncSidebarHighlight();
}

void DesktopShellPage::syncSidebarHighlight()
{
    // The entry of what is on show: the message center page covers the module; a page of the
    // module's own leaves its entry selected.
    const bool messageCenter = m_route && m_routeIsMessageCenter;
    m_sidebar->setSelected(messageCenter ? QString() : m_navId);
    m_sidebar->setNotificationsSelected(messageCenter || m_notificationPanelOpen);
}

void DesktopShellPage::setSettingsOpener(std::function<void(std::optional<AccountMenuKey>)> opener)
{
    m_openSettings = std::move(opener);
}

void DesktopShellPage::openSettings(std::optional<AccountMenuKey> key)
{
    const QString name = key ? accountMenuKeyName(*key) : QStringLiteral("(first)");
    if (!m_openSettings) {
        qInfo().noquote() << "[Shell] settings are not available yet; asked for " + name;
        return;
    }
    qInfo().noquote() << "[Shell] open settings at " + name;
    emit settingsOpening();
    m_openSettings(key);
}

void DesktopShellPage::setNotificationPanelFactory(PageFactory factory)
{
    m_notificationPanel = std::move(factory);
    m_sidebar->setNotificationsAvailable(bool(m_notificationPanel));
}

void DesktopShellPage::setMeetingBadge(int unread)
{
    m_sidebar->setMeetingBadge(unread);
}

void DesktopShellPage::setMeetingUnreadLoader(UnreadLoader loader)
{
    m_unreadLoader = std::move(loader);
    reloadMeetingBadge();
}

void DesktopShellPage::reloadMeetingBadge()
{
    if (!m_unreadLoader)
        return;
    const quint64 generation = ++m_unreadGeneration;
    QPointer<DesktopShellPage> self(this);
    [](QPointer<DesktopShellPage> self, UnreadLoader loader, quint64 generation) -> QCoro::Task<void> {
        const std::optional<int> unread = co_await loader();
        // Only the latest reload speaks; a failed one keeps the badge as it is.
        if (!self || generation != self->m_unreadGeneration || !unread)
            co_return;
        self->setMeetingBadge(*unread);
    }(self, m_unreadLoader, generation);
}

void DesktopShellPage::scheduleMeetingUnreadRefreshAfterDetail()
{
    m_unreadTimer->start();
}

ShellAccountMenu *DesktopShellPage::openAccountMenu()
{
    if (m_accountMenu)
        return m_accountMenu;
    silentRefreshAccountMenuCaches(m_providers);
    // In the overlay root, like dialogs and toasts: the window's theme applies and toasts stay above it.
    m_accountMenu = new ShellAccountMenu(VexoOverlayRoot::of(this), m_sidebar->accountEntry(),
                                         {}); // owned by the overlay root
    m_sidebar->setAccountMenuOpen(true);
    connect(m_accountMenu, &ShellAccountMenu::closed, this, [this] {
        m_accountMenu = nullptr; // it deletes itself
        m_sidebar->setAccountMenuOpen(false);
    });
    connect(m_accountMenu, &ShellAccountMenu::settingsRequested, this,
            [this](std::optional<AccountMenuKey> key) { openSettings(key); });
    connect(m_accountMenu, &ShellAccountMenu::signOutRequested, this, &DesktopShellPage::confirmSignOut);
    connect(m_accountMenu, &ShellAccountMenu::upgradeRequested, this,
            [this] { openFirstPayCashierOrUpgradeDialog(this, m_providers); });
    if (auto capacity = m_providers.read(privateCloudCapacityProvider))
        connect(capacity.get(), &CachedStateHolder::changed, m_accountMenu, [this] { refreshAccountMenu(); });
    if (auto summary = m_providers.read(userProfileSummaryProvider))
        connect(summary.get(), &CachedStateHolder::changed, m_accountMenu, [this] { refreshAccountMenu(); });
    refreshAccountMenu();
    return m_accountMenu;
}

void DesktopShellPage::refreshAccountMenu()
{
    if (!m_accountMenu)
        return;
    ShellAccountMenu::Data data;
    data.nickname = accountNickname();
    if (m_providers.exists(userProfileSummaryProvider)) {
        const auto &summary = m_providers.read(userProfileSummaryProvider)->state();
        if (summary.value && !summary.value->avatarUrl.trimmed().isEmpty())
            data.avatarUrl = summary.value->avatarUrl.trimmed();
    }
    // Plan, recording time and model calls join once billing provides them.
    if (m_providers.exists(privateCloudCapacityProvider)) {
        const auto &capacity = m_providers.read(privateCloudCapacityProvider)->state();
        if (capacity.value)
            data.cloudStorage = capacity.value->usedPercentLabel();
    }
    m_accountMenu->setData(data);
}

QString DesktopShellPage::accountNickname() const
{
    // The profile summary knows the name the user set in the settings; the session's name stands in
    // until it has loaded.
    if (m_providers.exists(userProfileSummaryProvider)) {
        const auto &summary = m_providers.read(userProfileSummaryProvider)->state();
        if (summary.value && !summary.value->nickname.trimmed().isEmpty())
            return summary.value->nickname.trimmed();
    }
    QString missing;
    if (auto auth = m_providers.read(authServiceProvider, &missing); auth && auth->session())
        return auth->session()->displayName();
    return {};
}

void DesktopShellPage::confirmSignOut()
{
    VexoConfirmationOptions options;
    options.confirmVariant = VexoButtonVariant::danger;
    QPointer<DesktopShellPage> self(this);
    showVexoConfirmationDialog(this,
                               [](const S &s) {
                                   return VexoConfirmationTexts{s.shellSignOutTitle(), s.shellSignOutMessage(),
                                                                s.shellSignOutConfirm(), std::nullopt};
                               },
                               options,
                               [self](std::optional<bool> confirmed) {
                                   if (self && confirmed.value_or(false))
                                       self->signOut();
                               });
}

void DesktopShellPage::signOut()
{
    auto holder = m_providers.read(authStateProvider);
    // The shell goes away as the state flips; the window stays and shows the result.
    QPointer<QWidget> window = this->window();
    [](std::shared_ptr<AuthStateNotifier> holder, QPointer<QWidget> window) -> QCoro::Task<void> {
        const std::optional<QString> failure = co_await holder->signOut();
        if (!failure || !window)
            co_return;
        const QString text = failure->trimmed().isEmpty() ? windowTexts(window).shellSignOutFailed() : *failure;
        // After the root's own clearing of toasts, which runs on the next turn.
        QTimer::singleShot(0, window, [window, text] {
            if (window)
                showVexoToast(window, text, {.tone = VexoTone::danger});
        });
    }(holder, window);
}

void DesktopShellPage::applyCollapsed()
{
    m_sidebar->setCollapsed(m_providers.read(sidebarCollapsedProvider)->state());
}

} // namespace vexo
