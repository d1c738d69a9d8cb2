#pragma once

#include <QObject>

#include <functional>

namespace vexo {

class VexoDialogRoute;

// Withholds a dialog route's own ways of closing (a click on the barrier, Escape) while blocked()
// holds, such as while the dialog's work runs. Lives on the route.
class MinutesDialogCloseGuard : public QObject
{
    Q_OBJECT

public:
    MinutesDialogCloseGuard(VexoDialogRoute *route, std::function<bool()> blocked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *m_route;
    std::function<bool()> m_blocked;
};

} // namespace vexo
