/*
 * Resolves the plug-in's entry on every call and hands the view it makes to a unique_ptr; callers
 * must handle null, which an unresolved entry gives.
 */
#include "widgets/billing/cashier_view.h"

#include "common/engine_plugin.h"

namespace vexo {

std::unique_ptr<CashierView> createCashierView(QWidget *parent, const CashierNavigationPolicy &policy,
                                               CashierView::Hooks hooks)
{
    const auto entry = reinterpret_cast<CashierViewEntry>(
        engine_plugin::resolve(engine_plugin::kCashierLibrary, kCashierViewEntry));
    if (!entry)
        return nullptr;
    return std::unique_ptr<CashierView>(entry(parent, &policy, &hooks));
}

} // namespace vexo
