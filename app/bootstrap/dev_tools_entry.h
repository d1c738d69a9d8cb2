#pragma once

#include "app/app_environment.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QEvent;
class QStackedLayout;
class QWidget;

namespace vexo {

class AppContext;
class DevEnvPanel;
class VexoText;

// The developer tools' way in: a badge over the window's routes naming the environment in use,
// shown only once the developer tools are unlocked (never before, since the unlock lives in
// memory only). A tap opens its panel: switch the environment (each keeps its own account) or
// open the feature-test hub or the design-system gallery as a full page over whatever shows; its back button returns there.
class DevToolsEntry : public QObject
{
    Q_OBJECT

public:
    DevToolsEntry(AppContext &context, QWidget *host, QStackedLayout &routes);

    [[nodiscard]] QWidget *badge() const { return m_badge; }
    // The panel, made on first use.
    [[nodiscard]] DevEnvPanel *panel();
    void togglePanel();
    void openFeatureTests();
    void openDesignSystem();
    // Switches to the environment unless it is the current one; the panel stays open on failure.
    QCoro::Task<> select(AppEnvironment environment);

protected:
    // Drags the badge (a drag is not a tap) and keeps it inside the window as that changes size.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepInside(QPoint topLeft);
    [[nodiscard]] bool pressedOutsidePanel(QObject *watched, QEvent *event) const;
    void placePanel();
    void hidePanel();
    [[nodiscard]] bool panelShown() const;
    [[nodiscard]] AppEnvironment badgeEnvironment() const;
    void refreshBadge();
    void recolorBadge();
    void follow(bool unlocked);
    void push(QWidget *page);
    void pop(QWidget *page);

    AppContext &m_context;
    QWidget *m_host;
    QStackedLayout &m_routes;
    QWidget *m_badge;
    VexoText *m_environmentLine;
    VexoText *m_marketLine;
    DevEnvPanel *m_panel = nullptr; // owned by the host
    // Each page pushed here, with the page it covers.
    QHash<QWidget *, QPointer<QWidget>> m_under;
    std::optional<QPoint> m_grab; // where in the badge the pointer went down
    bool m_dragging = false;
};

} // namespace vexo
