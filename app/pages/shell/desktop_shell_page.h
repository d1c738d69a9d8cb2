#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QStackedLayout;
class QVBoxLayout;

namespace vexo {

class ProviderContainer;
class ShellSidebar;

// What the signed-in user sees: the sidebar and the module it selects. The module page is built on
// entry and disposed on leaving, so only one lives at a time.
class DesktopShellPage : public QWidget
{
    Q_OBJECT

public:
    // Builds the page for a nav id; an empty function means the module is not built yet.
    using PageFactory = std::function<QWidget *(QWidget *parent)>;

    DesktopShellPage(ProviderContainer &providers, QWidget *parent = nullptr);

    void setPageFactory(const QString &navId, PageFactory factory);
    [[nodiscard]] QString currentNavId() const { return m_navId; }
    [[nodiscard]] QWidget *currentPage() const { return m_page; }
    [[nodiscard]] ShellSidebar *sidebar() const { return m_sidebar; }

    // The ids the shell knows; anything else shows home.
    [[nodiscard]] static QString normalizedNavId(const QString &navId);
    [[nodiscard]] static QString moduleName(const QString &navId);

signals:
    void pageChanged(const QString &navId);

private:
    void showModule(const QString &navId);
    void applyCollapsed();

    ProviderContainer &m_providers;
    ShellSidebar *m_sidebar = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<QWidget> m_page;
    QString m_navId;
    std::map<QString, PageFactory> m_factories;
};

// The empty state of a module that is not available yet: its name in the middle.
class ShellModulePlaceholder : public QWidget
{
    Q_OBJECT

public:
    ShellModulePlaceholder(const QString &moduleName, QWidget *parent = nullptr);
};

} // namespace vexo
