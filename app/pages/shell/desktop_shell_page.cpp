#include "pages/shell/desktop_shell_page.h"

#include "generated/l10n.h"
#include "pages/shell/shell_geometry.h"
#include "pages/shell/shell_sidebar.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

ShellModulePlaceholder::ShellModulePlaceholder(const QString &moduleName, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shellModulePlaceholder"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *title = new VexoText(moduleName, {.variant = VexoTextVariant::title, .tone = VexoTextTone::secondary,
                                            .textAlign = Qt::AlignHCenter},
                               this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

DesktopShellPage::DesktopShellPage(ProviderContainer &providers, QWidget *parent)
    : QWidget(parent), m_providers(providers)
{
    setObjectName(QStringLiteral("desktopShellPage"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new ShellSidebar(this);
    row->addWidget(m_sidebar);
    auto *content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content, 1);

    auto nav = m_providers.read(shellNavIdProvider);
    auto collapsed = m_providers.read(sidebarCollapsedProvider);
    connect(m_sidebar, &ShellSidebar::navRequested, this, [nav](const QString &id) { nav->setState(id); });
    connect(m_sidebar, &ShellSidebar::collapseToggled, this,
            [collapsed] { collapsed->setState(!collapsed->state()); });
    connect(nav.get(), &StateHolderBase::changed, this, [this, nav] { showModule(nav->state()); });
    connect(collapsed.get(), &StateHolderBase::changed, this, [this] { applyCollapsed(); });
    connect(m_sidebar, &ShellSidebar::accountMenuRequested, this, [this] {
        const S s;
        QMenu menu(this);
        menu.setAccessibleName(s.shellAccountMenuLabel());
        for (const QString &entry : {s.shellSettings(), s.shellSubscription(), s.shellUsage()})
            menu.addAction(entry)->setEnabled(false); // their pages arrive with settings and billing
        menu.addSeparator();
        menu.addAction(s.shellSignOut())->setEnabled(false);
        menu.exec(m_sidebar->mapToGlobal(QPoint(12, m_sidebar->height() - 60)));
    });
    applyCollapsed();
    showModule(nav->state());
    VexoThemeScope::follow(this, [this] { update(); });
}

QString DesktopShellPage::normalizedNavId(const QString &navId)
{
    static const QStringList known{QStringLiteral("home"), QStringLiteral("meeting"), QStringLiteral("calendar"),
                                   QStringLiteral("translation"), QStringLiteral("connectors"),
                                   QStringLiteral("messages")};
    return known.contains(navId) ? navId : QStringLiteral("home");
}

QString DesktopShellPage::moduleName(const QString &navId)
{
    const S s;
    const QString id = normalizedNavId(navId);
    if (id == QLatin1String("meeting"))
        return s.navMeeting();
    if (id == QLatin1String("calendar"))
        return s.navCalendar();
    if (id == QLatin1String("connectors"))
        return s.navConnectors();
    if (id == QLatin1String("messages"))
        return s.messageCenterTitle();
    if (id == QLatin1String("translation"))
        return QStringLiteral("translation"); // no label is read for it yet
    return s.navHome();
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
    if (m_page) {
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
        page = new ShellModulePlaceholder(moduleName(navId), this);
    m_page = page;
    m_contentLayout->addWidget(page);
    m_sidebar->setSelected(navId);
    qInfo() << "[Shell] module" << navId;
    emit pageChanged(navId);
}

void DesktopShellPage::applyCollapsed()
{
    m_sidebar->setCollapsed(m_providers.read(sidebarCollapsedProvider)->state());
}

} // namespace vexo
