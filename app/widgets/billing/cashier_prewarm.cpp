#include "widgets/billing/cashier_prewarm.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QtDebug>

namespace vexo {
namespace {

const char kName[] = "vexo-cashier-prewarm";

} // namespace

CashierPrewarm::CashierPrewarm(QWidget *window, CashierNavigationPolicy policy)
    : QObject(window), m_window(window), m_policy(std::move(policy))
{
    setObjectName(QLatin1String(kName));
}

CashierPrewarm::~CashierPrewarm() = default;

CashierPrewarm *CashierPrewarm::of(QWidget *window)
{
    return window ? window->findChild<CashierPrewarm *>(QLatin1String(kName), Qt::FindDirectChildrenOnly) : nullptr;
}

void CashierPrewarm::schedule(QWidget *window, CashierNavigationPolicy policy, int delayMs)
{
    // Without a screen the engine has nothing to draw; it is not started for nothing.
    if (!window || of(window->window()) || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    auto *holder = new CashierPrewarm(window->window(), std::move(policy)); // owned by the window
    // The timer fires only once the event loop is free, so start-up work goes first.
    QTimer::singleShot(delayMs, holder, [holder] { holder->warm(); });
}

void CashierPrewarm::warm()
{
    if (!m_window || m_view)
        return;
    m_view = createCashierView(m_window, m_policy, {});
    if (!m_view)
        return;
    m_view->widget()->hide();
    // A blank page starts the page's own process, the part of the start-up a checkout would wait for.
    m_view->loadCashierHtml(QStringLiteral("<html><body></body></html>"));
    qInfo().noquote() << "[PAY] cashier view pre-warmed";
}

void CashierPrewarm::release(QWidget *window)
{
    if (window)
        delete of(window->window());
}

CashierView *CashierPrewarm::waiting(QWidget *window)
{
    CashierPrewarm *holder = window ? of(window->window()) : nullptr;
    return holder ? holder->m_view.get() : nullptr;
}

std::unique_ptr<CashierView> CashierPrewarm::take(QWidget *parent, const CashierNavigationPolicy &policy,
                                                  CashierView::Hooks hooks)
{
    CashierPrewarm *holder = parent ? of(parent->window()) : nullptr;
    if (holder && holder->m_view && holder->m_policy == policy) {
        std::unique_ptr<CashierView> view = std::move(holder->m_view);
        view->setHooks(std::move(hooks));
        view->widget()->setParent(parent);
        view->widget()->show();
        return view;
    }
    return createCashierView(parent, policy, std::move(hooks));
}

} // namespace vexo
