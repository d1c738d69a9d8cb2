#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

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

private:
    void follow(bool unlocked);
    void push(QWidget *page);
    void pop(QWidget *page);

    AppContext &m_context;
    QWidget *m_host;
    QStackedLayout &m_routes;
    VexoButton *m_badge;
    // Each page pushed here, with the page it covers.
    QHash<QWidget *, QPointer<QWidget>> m_under;
};

} // namespace vexo
