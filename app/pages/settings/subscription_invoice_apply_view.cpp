/*
 * Shows the form for requesting an invoice for one billed payment and sends the request. The
 * constructor derives an order id from the bill; without one it shows only a message, otherwise it
 * builds the bill summary, the title type switch, the input fields and the submit button. The
 * chosen title type decides which fields are visible, while texts are filled separately so they
 * can be refreshed when the window's language changes. Submitting takes a snapshot of the form,
 * validates it, locks out a second send and awaits the repository in a coroutine. Success hands
 * the application to the owner's callback; failure leaves the form open for another try.
 */
#include "pages/settings/subscription_invoice_apply_view.h"

#include "pages/settings/subscription_panel_parts.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "services/billing/billing_repository.h"
#include "services/billing/billing_texts.h"
#include "utils/text_direction.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

namespace {

using Field = SubscriptionInvoiceApplyView::Field;

// Label and hint of one field, fetched together so both come from the same language.
struct FieldWords
{
    QString label;
    QString hint;
};

// Looks the words up afresh on each call, so applyTexts() can call it again with another
// language's texts.
FieldWords fieldWords(const S &s, Field field)
{
    switch (field) {
    case Field::companyName:
        return {s.subscriptionInvoiceFieldCompanyName(), s.subscriptionInvoiceHintCompanyName()};
    case Field::taxNo:
        return {s.subscriptionInvoiceFieldTaxId(), s.subscriptionInvoiceHintTaxId()};
    case Field::address:
        return {s.subscriptionInvoiceFieldAddress(), s.subscriptionInvoiceHintAddress()};
    case Field::companyPhone:
        return {s.subscriptionInvoiceFieldCompanyPhone(), s.subscriptionInvoiceHintPhone()};
    case Field::bankName:
        return {s.subscriptionInvoiceFieldBankName(), s.subscriptionInvoiceHintBankName()};
    case Field::bankAccount:
        return {s.subscriptionInvoiceFieldBankAccount(), s.subscriptionInvoiceHintBankAccount()};
    case Field::contactName:
        return {s.subscriptionInvoiceFieldContact(), s.subscriptionInvoiceHintContact()};
    case Field::contactPhone:
        return {s.subscriptionInvoiceFieldContactPhone(), s.subscriptionInvoiceHintContactPhone()};
    case Field::email:
        return {s.subscriptionInvoiceFieldEmail(), s.subscriptionInvoiceHintEmail()};
    }
    // Reached only for a value outside the enumerators. With no default case, compilers that check
    // enum switches can warn when a new field has no words.
    return {};
}

// Email belongs to both title types. A company title therefore shows seven of the nine fields (six
// company fields plus email), a personal one three (contact name, contact phone, email). A newly
// added field falls into the default case and counts as company-only.
bool fieldBelongsTo(Field field, BillingInvoiceTitleType type)
{
    switch (field) {
    case Field::email:
        return true;
    case Field::contactName:
    case Field::contactPhone:
        return type == BillingInvoiceTitleType::personal;
    default:
        return type == BillingInvoiceTitleType::company;
    }
}

// Hints steer the input method, such as an on-screen keyboard; they do not validate what is typed.
// submit() still has to check the form.
Qt::InputMethodHints fieldHints(Field field)
{
    switch (field) {
    case Field::companyPhone:
    case Field::contactPhone:
        return Qt::ImhDialableCharactersOnly;
    case Field::email:
        return Qt::ImhEmailCharactersOnly;
    default:
        return Qt::ImhNone;
    }
}

} // namespace

// m_orderId is computed from the member m_bill because the parameter has been moved from by then,
// so m_bill must stay declared before m_orderId in the class.
SubscriptionInvoiceApplyView::SubscriptionInvoiceApplyView(ProviderContainer &providers, SubscriptionBillingItem bill,
                                                           std::function<void(BillingInvoiceApplication)> onIssued,
                                                           QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_bill(std::move(bill))
    , m_orderId(billingInvoiceOrderId(m_bill))
    , m_onIssued(std::move(onIssued))
{
    setObjectName(QStringLiteral("subscription-invoice-apply"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Without an order id nothing below is built: no fields, no submit button, no title type
    // control. Methods reachable in this state have to check for that, as form() and submit() do
    // through m_orderId.
    if (m_orderId.isEmpty()) {
        auto *missing = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::meta,
                                                 .textAlign = Qt::AlignCenter},
                                     this);
        missing->setObjectName(QStringLiteral("subscription-invoice-missing-order"));
        missing->setWordWrap(true);
        // The message gets its own text binding because this branch returns before applyTexts() is
        // called or registered.
        bindWindowTexts(missing, [missing](const S &s) { missing->setText(s.subscriptionInvoiceMissingOrder()); });
        outer->addWidget(missing);
        return;
    }

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);

    auto *billInner = new QWidget;
    auto *billLines = new QVBoxLayout(billInner);
    billLines->setContentsMargins(0, 0, 0, 0);
    billLines->setSpacing(4);
    m_billLabel = new VexoText(QString(), {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold}, billInner);
    m_billLine = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, billInner);
    m_billLine->setObjectName(QStringLiteral("subscription-invoice-bill-line"));
    m_billLine->setWordWrap(true);
    billLines->addWidget(m_billLabel);
    billLines->addWidget(m_billLine);
    layout->addWidget(subscriptionCard(billInner, QStringLiteral("subscription-invoice-bill"), column));

    // A fixed place for the title type control, which applyTexts() deletes and recreates. The
    // trailing stretch keeps the control at the leading edge.
    m_titleTypeSlot = new QWidget(column);
    auto *slotRow = new QHBoxLayout(m_titleTypeSlot);
    slotRow->setContentsMargins(0, 0, 0, 0);
    slotRow->addStretch(1);
    layout->addWidget(m_titleTypeSlot);

    // The index doubles as the Field value, so the enumerators must run from 0 to kFieldCount - 1
    // without gaps. Their order is also the order of the fields in the column.
    for (int i = 0; i < kFieldCount; ++i) {
        auto *field = new VexoTextField({}, column);
        if (QWidget *editor = field->editor())
            editor->setInputMethodHints(fieldHints(static_cast<Field>(i)));
        m_fields[i] = field;
        layout->addWidget(field);
    }
    m_fields[static_cast<int>(Field::email)]->setObjectName(QStringLiteral("subscription-invoice-email"));

    auto *actions = new VexoDesktopActionGroup({.primaryLabel = windowTexts(this).subscriptionInvoiceSubmit(),
                                                .onPrimary = [this] { submit(); }},
                                               column);
    m_submit = actions->primaryButton();
    m_submit->setObjectName(QStringLiteral("subscription-invoice-submit"));
    layout->addWidget(actions);
    layout->addStretch(1);
    outer->addWidget(subscriptionScrollingColumn(column, this));

    // Both calls use the fields, and applyTexts() also the submit button and the slot, so they
    // come after everything is built.
    showTitleTypeFields();
    applyTexts();
    followWindowTexts(this, [this] { applyTexts(); });
}

void SubscriptionInvoiceApplyView::applyTexts()
{
    const S s = windowTexts(this);
    m_billLabel->setText(s.subscriptionInvoiceBillLabel());
    // Each part read in its own direction: after an Arabic title the price's sign would move behind
    // its digits.
    m_billLine->setText(isolatedText(billingItemTitle(s, m_bill)) + QStringLiteral(" · ")
                        + isolatedText(formatBillingPrice(m_bill.currency, m_bill.amount)) + QStringLiteral(" · ")
                        + isolatedText(formatBillingSlashDate(m_bill.paidTime)));
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldWords words = fieldWords(s, static_cast<Field>(i));
        // Starts from the field's current options so that only the label and hint change.
        VexoTextField::Options options = m_fields[i]->options();
        options.label = words.label;
        options.hintText = words.hint;
        m_fields[i]->setOptions(options);
    }
    m_submit->setLabel(s.subscriptionInvoiceSubmit());
    // The control takes its labels once: a new language gets a new control.
    delete m_titleTypes;
    m_titleTypes = new VexoSegmentedControl(
        {{QVariant(int(BillingInvoiceTitleType::company)), s.subscriptionInvoiceTypeCompany()},
         {QVariant(int(BillingInvoiceTitleType::personal)), s.subscriptionInvoiceTypePersonal()}},
        QVariant(int(m_titleType)), VexoSegmentedSize::compact,
        [this](const QVariant &value) { setTitleType(static_cast<BillingInvoiceTitleType>(value.toInt())); }, m_titleTypeSlot);
    m_titleTypes->setObjectName(QStringLiteral("subscription-invoice-title-type"));
    // Index 0 puts the new control ahead of the slot's stretch, where the deleted one stood.
    static_cast<QHBoxLayout *>(m_titleTypeSlot->layout())->insertWidget(0, m_titleTypes);
    // A child created under an already visible parent starts hidden, which is the case when the
    // language changes while the form is open.
    m_titleTypes->show();
}

void SubscriptionInvoiceApplyView::setTitleType(BillingInvoiceTitleType type)
{
    if (m_titleType == type)
        return;
    // Stored before setValue(): should the control report the change back through its callback,
    // the check above ends the second call at once.
    m_titleType = type;
    if (m_titleTypes)
        m_titleTypes->setValue(QVariant(int(type)));
    showTitleTypeFields();
}

void SubscriptionInvoiceApplyView::showTitleTypeFields()
{
    for (int i = 0; i < kFieldCount; ++i)
        m_fields[i]->setVisible(fieldBelongsTo(static_cast<Field>(i), m_titleType));
}

// Collects all nine fields, including those hidden for the current title type. A company name
// typed before switching to personal is still in the result; titleType tells which set applies.
InvoiceFormInput SubscriptionInvoiceApplyView::form() const
{
    InvoiceFormInput form;
    form.titleType = m_titleType;
    if (m_orderId.isEmpty())
        return form;
    const auto text = [this](Field which) { return field(which)->text(); };
    form.companyName = text(Field::companyName);
    form.taxNo = text(Field::taxNo);
    form.address = text(Field::address);
    form.companyPhone = text(Field::companyPhone);
    form.bankName = text(Field::bankName);
    form.bankAccount = text(Field::bankAccount);
    form.contactName = text(Field::contactName);
    form.contactPhone = text(Field::contactPhone);
    form.email = text(Field::email);
    return form;
}

void SubscriptionInvoiceApplyView::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    // The button is missing when the bill has no order id.
    if (!m_submit)
        return;
    VexoButton::Options options = m_submit->options();
    options.loading = submitting;
    m_submit->setOptions(options);
}

void SubscriptionInvoiceApplyView::submit()
{
    const S s = windowTexts(this);
    if (m_orderId.isEmpty()) {
        showVexoToast(this, s.subscriptionInvoiceMissingOrder());
        return;
    }
    // The same snapshot is validated and sent, so edits made while the request is running do not
    // alter it.
    const InvoiceFormInput typed = form();
    if (!invoiceFormIsValid(typed)) {
        showVexoToast(this, s.subscriptionInvoiceToastInvalid());
        return;
    }
    // Blocks a second request while one is running. It comes after validation, so an invalid form
    // still gets its toast during a send.
    if (m_submitting)
        return;
    const std::shared_ptr<BillingRepository> repository = m_providers.read(billingRepositoryProvider);
    if (!repository)
        return;
    // Set only once a repository is at hand; an earlier return would otherwise leave the button
    // loading.
    setSubmitting(true);
    // The lambda captures nothing and takes its state as parameters, which are copied into the
    // coroutine frame. Captures would die with the temporary lambda at the end of this statement,
    // while the coroutine is still suspended. The shared pointer keeps the repository alive until
    // the reply.
    [](QPointer<SubscriptionInvoiceApplyView> self, std::shared_ptr<BillingRepository> repository,
       BillingInvoiceApplication application) -> QCoro::Task<> {
        QCoro::Task<BillingDone> sending = repository->submitInvoiceApplication(application);
        const BillingDone result = co_await std::move(sending);
        // The view may be destroyed during the wait. Then neither toast nor callback follows, even
        // if the request succeeded.
        if (!self)
            co_return;
        // Fetched again because the window's language may have changed during the wait.
        const S s = windowTexts(self);
        if (result.ok()) {
            showVexoToast(self, s.subscriptionInvoiceSubmitHint());
            self->setSubmitting(false);
            // The callback replaces this view: nothing of it is touched afterwards.
            if (self->m_onIssued)
                self->m_onIssued(std::move(application));
            co_return;
        }
        // The form keeps what the user typed, so a retry needs no typing again.
        showVexoToast(self, invoiceFailureText(*result.failure, s.subscriptionInvoiceToastSubmitFailed()),
                      {.tone = VexoTone::danger});
        self->setSubmitting(false);
    }(QPointer<SubscriptionInvoiceApplyView>(this), repository, invoiceApplicationOf(m_orderId, typed));
}

} // namespace vexo
