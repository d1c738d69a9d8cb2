#pragma once

#include "services/core/desktop_permissions.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QTimer;

namespace vexo {

class AppContext;
class SettingsValueTile;

// The system's permissions the app uses, each with its state as the desktop reports it; a tap
// opens the desktop's settings. The states are read again every 2 s, when the window comes back
// to the front and after the settings were opened; the rows are redrawn only when one changed.
class SettingsPermissionsPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRecheckMs = 2000;

    SettingsPermissionsPanel(AppContext &context, QWidget *parent = nullptr);
    ~SettingsPermissionsPanel() override;

    [[nodiscard]] SettingsValueTile *row(DesktopPermissionKind kind) const;
    [[nodiscard]] bool isFirstLoad() const { return m_firstLoad; }
    [[nodiscard]] int redraws() const { return m_redraws; }
    // Reads every state again; a call while one read runs is dropped.
    void refreshStatuses();
    void tapRow(DesktopPermissionKind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void openSettings(DesktopPermissionKind kind);
    void checkAfterOpening(int step);

    std::shared_ptr<DesktopPermissions> m_permissions;
    DesktopPermissionStatuses m_statuses;
    bool m_firstLoad = true;
    bool m_refreshing = false;
    bool m_tapBusy = false;
    int m_redraws = 0;
    QTimer *m_timer = nullptr;
    QPointer<QWidget> m_watchedWindow;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QList<QPair<DesktopPermissionKind, SettingsValueTile *>> m_rows;
};

} // namespace vexo
