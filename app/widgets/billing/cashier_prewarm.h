#pragma once

#include "widgets/billing/cashier_view.h"

#include <QObject>
#include <QPointer>

namespace vexo {

// One cashier view made ahead while a checkout's order is made, so its cashier does not wait for
// the web engine to start. Lives on the window; a checkout with the same policy takes the view.
class CashierPrewarm : public QObject
{
    Q_OBJECT

public:
    // Makes the view after delayMs, once the event loop is free; again does nothing.
    static void schedule(QWidget *window, CashierNavigationPolicy policy, int delayMs = 0);
    // The warm view of parent's window moved under parent with hooks, or a new view.
    [[nodiscard]] static std::unique_ptr<CashierView> take(QWidget *parent, const CashierNavigationPolicy &policy,
                                                           CashierView::Hooks hooks);
    // Drops the window's waiting view, made or still to come; a later schedule makes a new one.
    static void release(QWidget *window);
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
