/*
 * Shows one invoiced bill as a scrolling column and lets the user have the invoice mailed again.
 * The constructor builds the column, and rebuild() replaces it as a whole when the window's texts
 * change, always from the stored bill and application. The resend button leads through
 * openResend() to a dialog, whose send button runs send(); that awaits the repository and reports
 * the outcome in a toast. m_sending ties the two buttons together: it is set for the length of one
 * request, blocks a second one and is read again by a rebuild. The dialog is reached through
 * QPointers, since it can vanish while the view lives on.
 */
#include "pages/settings/subscription_invoice_issued_view.h"

#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_rows.h"
#include "pages/settings/subscription_panel_parts.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "services/billing/billing_repository.h"
#include "services/billing/billing_texts.h"
#include "services/billing/invoice_form.h"
#include "utils/settings_email.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A row that only shows "label：value".
SettingsValueTile *labeledRow(const S &s, const QString &label, const QString &value, QWidget *parent)
{
    // The localized pattern joins label and value into the tile's first text; the second text
    // stays empty.
    auto *row = new SettingsValueTile({}, false, parent);
    row->setTexts(s.subscriptionInvoiceLabeledValue(label, value), {});
    row->setChevronShown(false);
    row->setObjectName(QStringLiteral("subscription-invoice-row"));
    return row;
}

} // namespace

// The order id is worked out from m_bill because the parameter has been moved from by then. This
// relies on m_bill being declared before m_orderId in the class, as members are initialised in
// declaration order.
SubscriptionInvoiceIssuedView::SubscriptionInvoiceIssuedView(ProviderContainer &providers, SubscriptionBillingItem bill,
                                                             std::optional<BillingInvoiceApplication> application,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_bill(std::move(bill))
    , m_orderId(billingInvoiceOrderId(m_bill))
    , m_application(std::move(application))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("subscription-invoice-issued"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    followWindowTexts(this, [this] { rebuild(); });
}

// Builds the new column completely before the old one is taken out. An open resend dialog is not
// part of the column, so the address typed there outlasts a rebuild.
void SubscriptionInvoiceIssuedView::rebuild()
{
    const S s = windowTexts(this);
    // Has no parent yet; subscriptionScrollingColumn() hands it to the scroll area at the end,
    // which then owns it.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);

    auto *amountInner = new QWidget;
    auto *amountRow = new QHBoxLayout(amountInner);
    amountRow->setContentsMargins(0, 0, 0, 0);
    auto *amountLines = new QVBoxLayout;
    amountLines->setSpacing(4);
    amountLines->addWidget(new VexoMonoLabel(s.subscriptionInvoiceInvoicedAmount(), VexoTextTone::meta,
                                             VexoTextWeight::medium, std::nullopt, amountInner));
    auto *amount = new VexoText(formatBillingPrice(m_bill.currency, m_bill.amount),
                                {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold}, amountInner);
    amount->setObjectName(QStringLiteral("subscription-invoice-amount"));
    amountLines->addWidget(amount);
    amountRow->addLayout(amountLines, 1);
    amountRow->addWidget(new VexoBadge(s.subscriptionInvoiceIssued(), VexoTone::success, amountInner), 0, Qt::AlignVCenter);
    layout->addWidget(subscriptionCard(amountInner, QStringLiteral("subscription-invoice-amount-card"), column));

    // Without title data the caption is left out together with the rows, so no empty group
    // appears.
    const QList<std::pair<QString, QString>> titleRows = invoiceTitleRows(s, m_application);
    if (!titleRows.isEmpty()) {
        layout->addWidget(subscriptionSectionLabel(s.subscriptionInvoiceTitleSection(), column));
        auto *section = new SettingsPanelSection(column);
        section->setObjectName(QStringLiteral("subscription-invoice-title-rows"));
        // The flag is true for every row but the last: three rows get true, true, false.
        for (int i = 0; i < titleRows.size(); ++i)
            section->addRow(labeledRow(s, titleRows[i].first, titleRows[i].second, section), i + 1 < titleRows.size());
        layout->addWidget(section);
    }

    const QString date = formatBillingSlashDate(m_bill.paidTime);
    // Reads "date · channel" when the pay channel has a label, and the date alone when it has
    // none.
    QString payment = date;
    if (const std::optional<QString> channel = invoicePayChannelLabel(s, m_bill.payChannel))
        payment += QStringLiteral(" · ") + *channel;
    auto *billRows = new SettingsPanelSection(column);
    billRows->setObjectName(QStringLiteral("subscription-invoice-bill-rows"));
    billRows->addRow(labeledRow(s, s.subscriptionInvoiceRelatedBill(), billingItemTitle(s, m_bill), billRows), true);
    billRows->addRow(labeledRow(s, s.subscriptionInvoicePaymentInfo(), payment, billRows), true);
    billRows->addRow(labeledRow(s, s.subscriptionInvoiceIssuedDate(), date, billRows));
    layout->addWidget(billRows);

    // Starting from m_sending keeps the loading state when the texts change in the middle of a
    // request.
    auto *actions = new VexoDesktopActionGroup(
        {.primaryLabel = s.subscriptionInvoiceResend(), .onPrimary = [this] { openResend(); }, .primaryLoading = m_sending},
        column);
    // setSending() writes through this pointer, so it has to move to the new button before the old
    // column is deleted.
    m_resend = actions->primaryButton();
    m_resend->setObjectName(QStringLiteral("subscription-invoice-resend"));
    layout->addWidget(actions);
    layout->addStretch(1);

    // deleteLater() leaves the old area alive until the event loop gets to it. Hiding and
    // detaching it first keeps it from sharing the layout with its replacement in the meantime.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = subscriptionScrollingColumn(column, this);
    m_layout->addWidget(m_content);
    // A widget created under an already visible parent starts hidden, which is the case when the
    // texts change while the view is open.
    m_content->show();
}

// The QPointer covers a destroyed route, isClosed() one that is closed but not yet deleted. Both
// count as no dialog, so openResend() may put up a new one.
VexoDialogRoute *SubscriptionInvoiceIssuedView::resendDialog() const
{
    return m_resendDialog && !m_resendDialog->isClosed() ? m_resendDialog.data() : nullptr;
}

// Looks the button up through the open route on each call instead of storing it, so there is no
// pointer to go stale. Null without an open dialog or when its content is another kind of panel.
VexoButton *SubscriptionInvoiceIssuedView::resendSendButton() const
{
    VexoDialogRoute *route = resendDialog();
    auto *panel = route ? qobject_cast<VexoDesktopDialogPanel *>(route->content()) : nullptr;
    return panel ? panel->primaryButton() : nullptr;
}

// Refuses with a toast when the bill has no order id, since the request is addressed by it, and
// does nothing while a dialog is already open.
void SubscriptionInvoiceIssuedView::openResend()
{
    const S s = windowTexts(this);
    if (m_orderId.isEmpty()) {
        showVexoToast(this, s.subscriptionInvoiceMissingOrder());
        return;
    }
    if (resendDialog())
        return;
    auto *route = new VexoDialogRoute(VexoOverlayRoot::of(this), true, {});
    route->setObjectName(QStringLiteral("subscription-invoice-resend-dialog"));
    auto *email = new VexoTextField({.label = s.subscriptionInvoiceFieldEmail(),
                                     .hintText = s.subscriptionInvoiceEmailPlaceholder(),
                                     .autofocus = true});
    email->setObjectName(QStringLiteral("subscription-invoice-resend-email"));
    if (QWidget *editor = email->editor())
        editor->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Offers the address sent with the application, or an empty field when the view was given
    // none.
    email->setText(m_application ? m_application->email : QString());
    VexoDesktopDialogPanel::Options options;
    options.title = s.subscriptionInvoiceResendTitle();
    options.message = s.subscriptionInvoiceResendDesc();
    options.onClose = route->closer();
    options.closeLabel = s.commonClose();
    options.body = email;
    options.secondaryAction = VexoDesktopDialogAction{s.commonCancel(), route->closer(), VexoButtonVariant::secondary};
    options.primaryAction = VexoDesktopDialogAction{.label = s.subscriptionInvoiceResendSend(),
                                                    .onPressed = [this] { send(); },
                                                    .buttonKey = QStringLiteral("subscription-invoice-resend-send")};
    route->setPanel(new VexoDesktopDialogPanel(options));
    // Both pointers must be set, and the panel placed, before refreshSendButton() runs: it finds
    // the button and the address through them and returns early if either is missing.
    m_resendDialog = route;
    m_email = email;
    email->setOnChanged([this](const QString &) { refreshSendButton(); });
    // The prefilled text was set before the change callback existed, so the button's first state
    // has to be worked out here.
    refreshSendButton();
}

// Gives the button its handler only while the trimmed address is valid and no request runs;
// otherwise the handler is an empty function.
void SubscriptionInvoiceIssuedView::refreshSendButton()
{
    VexoButton *button = resendSendButton();
    if (!button || !m_email)
        return;
    const bool ready = isSettingsEmail(m_email->text().trimmed()) && !m_sending;
    button->setOnPressed(ready ? std::function<void()>([this] { send(); }) : std::function<void()>());
    // Starts from the button's current options so that only the loading flag changes.
    VexoButton::Options options = button->options();
    options.loading = m_sending;
    button->setOptions(options);
}

// Stores the flag first because refreshSendButton() reads it. The page button is updated directly,
// the dialog's button only if the dialog is still open.
void SubscriptionInvoiceIssuedView::setSending(bool sending)
{
    m_sending = sending;
    if (m_resend) {
        VexoButton::Options options = m_resend->options();
        options.loading = sending;
        m_resend->setOptions(options);
    }
    refreshSendButton();
}

// Sends the typed address once. All refusals come before setSending(true), so none of them leaves
// the buttons loading.
void SubscriptionInvoiceIssuedView::send()
{
    if (!m_email || m_sending)
        return;
    const QString address = m_email->text().trimmed();
    // Repeats the test behind the button's handler, this time answering a bad address with a
    // toast.
    if (!isSettingsEmail(address)) {
        showVexoToast(this, windowTexts(this).subscriptionInvoiceToastInvalid());
        return;
    }
    const std::shared_ptr<BillingRepository> repository = m_providers.read(billingRepositoryProvider);
    if (!repository)
        return;
    setSending(true);
    // The coroutine gets everything as parameters, which are copied into its frame; captures would
    // die with the temporary lambda at its first suspension. The returned task is dropped, and
    // QCoro lets the coroutine run to its end regardless.
    [](QPointer<SubscriptionInvoiceIssuedView> self, std::shared_ptr<BillingRepository> repository, QString orderId,
       QString address) -> QCoro::Task<> {
        QCoro::Task<BillingDone> sending = repository->resendInvoiceEmail(orderId, address);
        const BillingDone result = co_await std::move(sending);
        // The view may have been destroyed during the wait; from here on it is reached only
        // through the checked pointer.
        if (!self)
            co_return;
        const S s = windowTexts(self);
        if (result.ok()) {
            // If the user closed the dialog during the wait, success passes without a toast.
            if (VexoDialogRoute *route = self->resendDialog()) {
                route->close();
                showVexoToast(self, s.subscriptionInvoiceToastResendSuccess());
            }
        } else {
            // The dialog stays open with the typed address for another try.
            showVexoToast(self, invoiceFailureText(*result.failure, s.subscriptionInvoiceToastResendFailed()),
                          {.tone = VexoTone::danger});
        }
        // Runs after success and failure alike, so the buttons leave the loading state and a
        // failed send can be repeated.
        self->setSending(false);
    }(QPointer<SubscriptionInvoiceIssuedView>(this), repository, m_orderId, address);
}

} // namespace vexo
