#pragma once

#include "models/billing_invoice_application.h"
#include "models/billing_order_item.h"
#include "services/billing/invoice_form.h"

#include <QWidget>

#include <array>
#include <functional>

namespace vexo {

class ProviderContainer;
class VexoButton;
class VexoSegmentedControl;
class VexoText;
class VexoTextField;

// The invoice application of one bill: company or personal title, its fields and the e-mail
// address, sent once per click. A refused application keeps everything typed for another try; an
// accepted one goes to the issued callback.
class SubscriptionInvoiceApplyView : public QWidget
{
    Q_OBJECT

public:
    enum class Field { companyName, taxNo, address, companyPhone, bankName, bankAccount, contactName, contactPhone, email };
    static constexpr int kFieldCount = 9;

    SubscriptionInvoiceApplyView(ProviderContainer &providers, SubscriptionBillingItem bill,
                                 std::function<void(BillingInvoiceApplication)> onIssued, QWidget *parent = nullptr);

    [[nodiscard]] InvoiceFormInput form() const;
    void setTitleType(BillingInvoiceTitleType type);
    [[nodiscard]] VexoTextField *field(Field which) const { return m_fields[static_cast<int>(which)]; }
    [[nodiscard]] VexoSegmentedControl *titleTypeControl() const { return m_titleTypes; }
    [[nodiscard]] VexoButton *submitButton() const { return m_submit; }
    [[nodiscard]] bool isSubmitting() const { return m_submitting; }
    void submit();

private:
    void applyTexts();
    void showTitleTypeFields();
    void setSubmitting(bool submitting);

    ProviderContainer &m_providers;
    SubscriptionBillingItem m_bill;
    QString m_orderId;
    std::function<void(BillingInvoiceApplication)> m_onIssued;
    BillingInvoiceTitleType m_titleType = BillingInvoiceTitleType::company;
    std::array<VexoTextField *, kFieldCount> m_fields{};
    QWidget *m_titleTypeSlot = nullptr;
    VexoSegmentedControl *m_titleTypes = nullptr;
    VexoText *m_billLabel = nullptr;
    VexoText *m_billLine = nullptr;
    VexoButton *m_submit = nullptr;
    bool m_submitting = false;
};

} // namespace vexo
