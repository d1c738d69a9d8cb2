#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QStackedLayout;
class QWidget;

namespace vexo {

class AppContext;
class VexoButton;

// The developer tools' way in: a badge over the window's routes, shown only once the developer
// tools are unlocked (never before, since the unlock lives in memory only). It opens the
// feature-test hub as a full page over whatever shows; its back button returns there.
class DevToolsEntry : public QObject
{
    Q_OBJECT

public:
    DevToolsEntry(AppContext &context, QWidget *host, QStackedLayout &routes);

    [[nodiscard]] VexoButton *badge() const { return m_badge; }
    void openFeatureTests();

protected:
    // Drags the badge (a drag is not a tap) and keeps it inside the window as that changes size.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepInside(QPoint topLeft);
    void follow(bool unlocked);
    void push(QWidget *page);
    void pop(QWidget *page);

    AppContext &m_context;
    QWidget *m_host;
    QStackedLayout &m_routes;
    VexoButton *m_badge;
    // Each page pushed here, with the page it covers.
    QHash<QWidget *, QPointer<QWidget>> m_under;
    std::optional<QPoint> m_grab; // where in the badge the pointer went down
    bool m_dragging = false;
};

} // namespace vexo
