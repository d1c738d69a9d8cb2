#pragma once

#include "services/billing/alipay_checkout_session.h"
#include "generated/l10n.h"
#include "services/billing/cashier_navigation_policy.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace vexo {

class CashierCover;
class CashierView;
class VexoButton;
class VexoTextLink;
class VexoDialogRoute;

// What the payment entry hands the checkout: shown until the order brings its own name and amount.
struct AlipayCheckoutRequest
{
    QString skuCode;
    std::optional<QString> offerId;
    QString productName;
    std::optional<qint64> amountMinor;
    std::optional<QString> currency;
    bool showSuccessTip = true;
};

// The checkout dialog's body: the product, the amount, a hint with the countdown, the cashier page
// (or what keeps it from showing), the order number with a copy link, and the refresh button. It
// follows its session; texts come from the window's catalogue and follow a language switch.
class AlipayCheckoutBody : public QWidget
{
    Q_OBJECT

public:
    AlipayCheckoutBody(std::unique_ptr<AlipayCheckoutSession> session, CashierNavigationPolicy policy,
                       AlipayCheckoutRequest request, std::function<void()> onPaid, QWidget *parent = nullptr);
    ~AlipayCheckoutBody() override;

    [[nodiscard]] AlipayCheckoutSession &session() { return *m_session; }
    [[nodiscard]] CashierView *cashierView() const { return m_view.get(); }
    [[nodiscard]] QString hintText() const;
    [[nodiscard]] QString cashierMessage() const;
    // The cashier page is covered until it has drawn, and veiled once the order has expired.
    [[nodiscard]] bool cashierCovered() const;
    [[nodiscard]] bool cashierDimmed() const;
    [[nodiscard]] QWidget *cashierArea() const { return m_area; }
    [[nodiscard]] double cashierScale() const { return m_cashierScale; }
    // The window's height less 300, within 240 to 420.
    [[nodiscard]] int cashierAreaHeight() const;
    // Reads its texts from source's window from now on, and follows a switch of them.
    void followTextsOf(QWidget *source);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] S texts() const;
    void placeCashier(bool showView);
    void ensureView();
    void refreshTexts();

    std::unique_ptr<AlipayCheckoutSession> m_session;
    CashierNavigationPolicy m_policy;
    AlipayCheckoutRequest m_request;
    std::function<void()> m_onPaid;
    QPointer<QWidget> m_textsFrom;
    std::unique_ptr<CashierView> m_view;
    bool m_viewFailed = false;
    bool m_rendered = false;
    // The page's zoom: the square's side over the page's own 320 pixels.
    double m_cashierScale = 1.0;
    QLabel *m_title;
    QLabel *m_amount;
    QLabel *m_hint;
    QLabel *m_message;
    QStackedLayout *m_cashier;
    QWidget *m_viewHost;
    QWidget *m_area = nullptr;
    CashierCover *m_cover = nullptr;
    QLabel *m_orderNo;
    VexoTextLink *m_copy;
    VexoButton *m_refresh;
};

// Opens the checkout over the window of context; onResult gets true only for a paid order.
VexoDialogRoute *showAlipayCheckoutDialog(QWidget *context, std::unique_ptr<AlipayCheckoutSession> session,
                                          CashierNavigationPolicy policy, AlipayCheckoutRequest request,
                                          std::function<void(bool paid)> onResult);

} // namespace vexo
