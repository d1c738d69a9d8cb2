#pragma once

#include "services/core/desktop_permissions.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;

namespace vexo {

class VexoButton;
class VexoIcon;
class VexoIconButton;
class VexoSpinner;
class VexoText;

// Each desktop privacy permission with the status the permission bridge reports and the mapped
// status it derives; ask for one or open its settings page. Kept current by a 2 s poll, the app
// coming back to the front and the window gaining focus. One refresh and one request at a time.
class FeatureTestPermissionsPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 2000;

    explicit FeatureTestPermissionsPage(std::shared_ptr<DesktopPermissions> permissions, QWidget *parent = nullptr);
    ~FeatureTestPermissionsPage() override;

    // Dropped, not queued, while one runs.
    void refresh();
    void request(DesktopPermissionKind kind);
    void openSettings(DesktopPermissionKind kind);

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    [[nodiscard]] std::optional<DesktopPermissionKind> requestingKind() const { return m_requesting; }
    [[nodiscard]] int refreshesFinished() const { return m_refreshes; }
    // The card's status line as shown.
    [[nodiscard]] QString statusLine(DesktopPermissionKind kind) const;

signals:
    void backRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Card
    {
        DesktopPermissionKind kind;
        VexoIcon *icon = nullptr;
        VexoText *label = nullptr;
        VexoText *status = nullptr;
        VexoSpinner *spinner = nullptr;
        VexoButton *request = nullptr;
        VexoButton *settings = nullptr;
    };

    void collectMapped(DesktopPermissionStatuses display, int next,
                       std::shared_ptr<QMap<DesktopPermissionKind, DesktopPermissionTccStatus>> mapped);
    void askOrExplain(DesktopPermissionKind kind, DesktopPermissionTccStatus status);
    void finishRequest();
    void render();
    void recolor();
    [[nodiscard]] QString label(DesktopPermissionKind kind) const;

    std::shared_ptr<DesktopPermissions> m_permissions;
    DesktopPermissionStatuses m_display;
    QMap<DesktopPermissionKind, DesktopPermissionTccStatus> m_mapped;
    bool m_loading = true;
    bool m_refreshing = false;
    int m_refreshes = 0;
    std::optional<DesktopPermissionKind> m_requesting;
    QTimer *m_poll;
    QPointer<QWidget> m_watchedWindow;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    VexoIconButton *m_back;
    VexoText *m_title;
    VexoIconButton *m_refresh;
    VexoText *m_caption;
    QList<Card> m_cards;
};

} // namespace vexo
