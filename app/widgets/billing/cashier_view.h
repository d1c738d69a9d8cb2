#pragma once

#include "services/billing/cashier_navigation_policy.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace vexo {

// The embedded cashier page: the order's cashier HTML loaded on a blank base in an off-the-record
// web view without a web channel, pop-ups denied, navigation held to the policy. The web engine
// lives in the cashier plug-in; this is what the app sees of it. UI thread only.
class CashierView
{
public:
    struct Hooks
    {
        std::function<void(bool ok)> loadFinished;
        // Once per load: true when the page showed content, false when the probe gave up.
        std::function<void(bool hasContent)> rendered;
        std::function<void(const QUrl &url)> refused;
    };

    static constexpr int kProbeIntervalMs = 700;
    static constexpr int kProbeLimitMs = 20000;

    virtual ~CashierView() = default;

    [[nodiscard]] virtual QWidget *widget() = 0;
    // Replaces the hooks, for a view made before the checkout that uses it.
    virtual void setHooks(Hooks hooks) = 0;
    // The form is submitted on the first completed load unless the HTML carries its own script.
    virtual void loadCashierHtml(const QString &html) = 0;
    // The web view's zoom, or a CSS zoom below what the view can do.
    virtual void setScale(double scale) = 0;
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
    [[nodiscard]] virtual QUrl currentUrl() const = 0;
};

// The plug-in's entry: a new view over parent, owned by the caller.
using CashierViewEntry = CashierView *(*)(QWidget *parent, const CashierNavigationPolicy *policy, CashierView::Hooks *hooks);
inline constexpr char kCashierViewEntry[] = "vexo_cashier_create_view";

// A view from the cashier plug-in; none (logged) when the plug-in cannot be opened.
[[nodiscard]] std::unique_ptr<CashierView> createCashierView(QWidget *parent, const CashierNavigationPolicy &policy,
                                                             CashierView::Hooks hooks);

} // namespace vexo
