#pragma once

#include "models/billing_invoice_application.h"
#include "models/billing_order_item.h"
#include "widgets/base/vexo_text_field.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vexo {

class ProviderContainer;
class VexoButton;
class VexoDialogRoute;

// The invoiced bill: its amount, the title data sent with the application accepted in this panel
// (none when the panel holds none), the bill and payment rows, and a resend of the invoice to an
// address of the user's choice.
class SubscriptionInvoiceIssuedView : public QWidget
{
    Q_OBJECT

public:
    SubscriptionInvoiceIssuedView(ProviderContainer &providers, SubscriptionBillingItem bill,
                                  std::optional<BillingInvoiceApplication> application, QWidget *parent = nullptr);

    [[nodiscard]] VexoButton *resendButton() const { return m_resend; }
    [[nodiscard]] bool isSending() const { return m_sending; }
    // The open resend dialog and its address field; null while it is closed.
    [[nodiscard]] VexoDialogRoute *resendDialog() const;
    [[nodiscard]] VexoTextField *resendEmailField() const { return m_resendDialog ? m_email.data() : nullptr; }
    [[nodiscard]] VexoButton *resendSendButton() const;
    void openResend();

private:
    void rebuild();
    void refreshSendButton();
    void setSending(bool sending);
    void send();

    ProviderContainer &m_providers;
    SubscriptionBillingItem m_bill;
    QString m_orderId;
    std::optional<BillingInvoiceApplication> m_application;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    VexoButton *m_resend = nullptr;
    QPointer<VexoDialogRoute> m_resendDialog;
    QPointer<VexoTextField> m_email;
    bool m_sending = false;
};

} // namespace vexo
