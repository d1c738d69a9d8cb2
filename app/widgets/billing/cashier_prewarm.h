#pragma once

#include "widgets/billing/cashier_view.h"

#include <QObject>
#include <QPointer>

namespace vexo {

// One cashier view made ahead while the window is idle, so the first checkout does not wait for
// the web engine to start. Lives on the window; a checkout with the same policy takes the view.
class CashierPrewarm : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIdleDelayMs = 3000;

    // Makes the view once the window has been idle for delayMs; again does nothing.
    static void schedule(QWidget *window, CashierNavigationPolicy policy, int delayMs = kIdleDelayMs);
    // The warm view of parent's window moved under parent with hooks, or a new view.
    [[nodiscard]] static std::unique_ptr<CashierView> take(QWidget *parent, const CashierNavigationPolicy &policy,
                                                           CashierView::Hooks hooks);
    // The window's waiting view, if one is made and not taken.
    [[nodiscard]] static CashierView *waiting(QWidget *window);

    ~CashierPrewarm() override;

private:
    CashierPrewarm(QWidget *window, CashierNavigationPolicy policy);
    static CashierPrewarm *of(QWidget *window);
    void warm();

    QPointer<QWidget> m_window;
    CashierNavigationPolicy m_policy;
    std::unique_ptr<CashierView> m_view;
};

} // namespace vexo
