#include "signed_in_window_fixture.h"

#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "network/http_json.h"
#include "pages/settings/account_subscription_panel.h"
#include "pages/settings/subscription_invoice_apply_view.h"
#include "pages/settings/subscription_invoice_issued_view.h"
#include "services/billing/billing_texts.h"
#include "services/core/window_locale.h"
#include "tools/gateway/billing_state.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QDateTime>
#include <QGlyphRun>
#include <QTextLayout>

using vexo::gateway::BillingOrder;
using vexo::gateway::BillingState;

namespace {

const QString kApplyPath = QStringLiteral("/quarnasst-management/api/billing/invoice/apply");
const QString kResendPath = QStringLiteral("/quarnasst-management/api/billing/invoice/resend");

// The subscription panel of the real window for a user whose bills the stand-in holds: the
// seeded paying user's history (Pro now, an earlier Plus bill invoiced and paid by WeChat Pay).
class SubscriptionInvoiceFixture : public SignedInWindowFixture
{
protected:
    using Field = SubscriptionInvoiceApplyView::Field;

    AccountSubscriptionPanel *openBilling()
    {
        const QString userId = gateway().areaState<AccountState>().userForMobile(phone).userId;
        gateway().areaState<BillingState>().seedPaidUser(userId, QDateTime::currentMSecsSinceEpoch());
        home()->openSettings(AccountMenuKey::subscriptionUsage);
        auto *panel = qobject_cast<AccountSubscriptionPanel *>(home()->settingsPage()->panel());
        if (!panel)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] {
            auto *name = panel->findChild<VexoText *>("subscription-plan-name");
            return name && name->text() == QStringLiteral("Pro");
        }));
        click(panel->findChild<QWidget *>("subscription-billing-row"));
        EXPECT_TRUE(waitUntil([&] { return billRows(panel).size() == 5; }));
        return panel;
    }
    static QList<QWidget *> billRows(AccountSubscriptionPanel *panel)
    {
        QList<QWidget *> rows;
        for (QWidget *row : panel->findChildren<QWidget *>("subscription-bill-row")) {
            if (row->isVisible())
                rows << row;
        }
        return rows;
    }
    static QList<QWidget *> visibleNamed(QWidget *root, const char *name)
    {
        QList<QWidget *> found;
        for (QWidget *w : root->findChildren<QWidget *>(QString::fromLatin1(name))) {
            if (w->isVisible())
                found << w;
        }
        return found;
    }
    // Replaces the field's text as the user would: select all, erase, type.
    static void type(VexoTextField *field, const QString &text)
    {
        auto *line = field->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        if (!line->text().isEmpty()) {
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Backspace);
        }
        if (!text.isEmpty()) {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(line, &commit);
        }
    }
    bool toastShows(const QString &text)
    {
        for (VexoToast *toast : window->findChildren<VexoToast *>()) {
            if (toast->isVisible() && toast->messageLabel() && toast->messageLabel()->text() == text)
                return true;
        }
        return false;
    }
    // The next call of a billing route answers with exactly this envelope.
    void script(const QString &method, const QString &path, const QJsonObject &body)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"method", method}, {"path", path}, {"status", 200}, {"body", body}, {"count", 1}});
        const HttpResult result =
            QCoro::waitFor(HttpJson::post(context->http(), QStringLiteral("/__control/billing/answer"), std::move(args)));
        ASSERT_TRUE(HttpJson::wireEnvelope(result).isOk());
    }
    const BillingOrder *seededOrder(const char *sku)
    {
        for (const BillingOrder &order : gateway().areaState<BillingState>().orders) {
            if (order.skuCode == QLatin1String(sku))
                return &order;
        }
        return nullptr;
    }
    QStringList rowTexts(QWidget *root, const char *section)
    {
        QStringList texts;
        if (QWidget *box = root->findChild<QWidget *>(QString::fromLatin1(section))) {
            for (auto *row : box->findChildren<SettingsValueTile *>())
                texts << row->label();
        }
        return texts;
    }
};

// Only paid bills lead to an invoice: the invoiced one to its view, the others to the form. A
// company title needs its name, tax number and a whole address; a refusal keeps everything typed
// (also when the holders redraw the panel meanwhile); the accepted application shows as issued
// with the title rows sent, and the bill then leads to its invoice.
TEST_F(SubscriptionInvoiceFixture, ABillsInvoiceIsAskedForOnceAndAFailedTryKeepsTheForm)
{
    const S s;
    AccountSubscriptionPanel *panel = openBilling();
    ASSERT_TRUE(panel);
    EXPECT_EQ(visibleNamed(panel, "subscription-bill-invoice-apply").size(), 3) << "pro, points and the pack";
    EXPECT_EQ(visibleNamed(panel, "subscription-bill-invoice-view").size(), 1) << "the plus bill";
    // With an action, another action or none (the failed bill), the prices end at one line.
    QSet<int> priceEnds;
    for (QWidget *price : visibleNamed(panel, "subscription-row-value"))
        priceEnds.insert(price->mapTo(panel, QPoint(price->width(), 0)).x());
    EXPECT_EQ(priceEnds.size(), 1);
    // The newest bill (the recording pack) comes first.
    click(visibleNamed(panel, "subscription-bill-invoice-apply").first());
    ASSERT_EQ(panel->view(), AccountSubscriptionPanel::View::invoiceApply);
    SettingsPage *page = home()->settingsPage();
    EXPECT_EQ(page->title(), s.subscriptionInvoiceApplyTitle());
    EXPECT_TRUE(page->hasHeaderBack());
    auto *form = panel->findChild<SubscriptionInvoiceApplyView *>();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->field(Field::companyName)->isVisible());
    EXPECT_FALSE(form->field(Field::contactName)->isVisible());

    type(form->field(Field::companyName), QString::fromUtf8("星河科技有限公司"));
    type(form->field(Field::taxNo), QStringLiteral("91310000MA1K000000"));
    type(form->field(Field::email), QStringLiteral("finance@xinghe"));
    click(form->submitButton());
    EXPECT_TRUE(waitUntil([&] { return toastShows(s.subscriptionInvoiceToastInvalid()); }));
    EXPECT_EQ(requestsTo("POST", kApplyPath), 0);

    type(form->field(Field::email), QStringLiteral(" finance@xinghe.cn "));
    script("POST", kApplyPath, QJsonObject{{"resCode", "BILLING_INVOICE_UNAVAILABLE"}, {"resMessage", QString::fromUtf8("开票服务维护中")}});
    click(form->submitButton());
    ASSERT_TRUE(waitUntil([&] { return toastShows(QString::fromUtf8("开票服务维护中")); }));
    ASSERT_TRUE(waitUntil([&] { return !form->isSubmitting(); }));
    // A silent refresh meanwhile redraws the panel: the form and its texts stay.
    invalidateBillingCaches(context->providers());
    QTest::qWait(200);
    ASSERT_EQ(panel->findChild<SubscriptionInvoiceApplyView *>(), form);
    EXPECT_EQ(form->field(Field::companyName)->text(), QString::fromUtf8("星河科技有限公司"));
    EXPECT_EQ(form->field(Field::taxNo)->text(), "91310000MA1K000000");
    EXPECT_EQ(form->field(Field::email)->text(), " finance@xinghe.cn ");
    EXPECT_EQ(panel->view(), AccountSubscriptionPanel::View::invoiceApply);

    click(form->submitButton());
    ASSERT_TRUE(waitUntil([&] { return panel->view() == AccountSubscriptionPanel::View::invoiceView; }));
    EXPECT_TRUE(toastShows(s.subscriptionInvoiceSubmitHint()));
    EXPECT_EQ(requestsTo("POST", kApplyPath), 2);
    EXPECT_EQ(seededOrder("recording-10h")->invoiceStatus, "PENDING");
    EXPECT_EQ(page->title(), s.subscriptionInvoiceViewTitle());
    auto *issued = panel->findChild<SubscriptionInvoiceIssuedView *>();
    ASSERT_TRUE(issued);
    EXPECT_EQ(rowTexts(issued, "subscription-invoice-title-rows"),
              (QStringList{s.subscriptionInvoiceLabeledValue(s.subscriptionInvoiceFieldCompanyName(), QString::fromUtf8("星河科技有限公司")),
                           s.subscriptionInvoiceLabeledValue(s.subscriptionInvoiceFieldTaxId(), "91310000MA1K000000"),
                           s.subscriptionInvoiceLabeledValue(s.subscriptionInvoiceFieldEmail(), "finance@xinghe.cn")}));
    const QString paid = formatBillingSlashDate(seededOrder("recording-10h")->paidTime);
    EXPECT_TRUE(rowTexts(issued, "subscription-invoice-bill-rows")
                    .contains(s.subscriptionInvoiceLabeledValue(s.subscriptionInvoicePaymentInfo(),
                                                                 paid + QStringLiteral(" · ") + s.subscriptionInvoicePayAlipay())));

    // Back to the bills: the pack's bill now leads to its invoice.
    click(page->findChild<QWidget *>("settingsHeaderBack"));
    ASSERT_EQ(panel->view(), AccountSubscriptionPanel::View::billing);
    EXPECT_TRUE(waitUntil([&] { return visibleNamed(panel, "subscription-bill-invoice-view").size() == 2; }));
    EXPECT_EQ(visibleNamed(panel, "subscription-bill-invoice-apply").size(), 2);
}

// Switching a half-typed company form to personal asks only for the contact and the address, and
// the application carries no company value.
TEST_F(SubscriptionInvoiceFixture, APersonalTitleSendsOnlyThePersonsFields)
{
    const S s;
    AccountSubscriptionPanel *panel = openBilling();
    ASSERT_TRUE(panel);
    click(visibleNamed(panel, "subscription-bill-invoice-apply").last()); // the Pro bill
    auto *form = panel->findChild<SubscriptionInvoiceApplyView *>();
    ASSERT_TRUE(form);
    type(form->field(Field::companyName), QString::fromUtf8("星河科技有限公司"));
    type(form->field(Field::email), QStringLiteral("zhang@xinghe.cn"));
    click(form->titleTypeControl()->segments().at(1));
    EXPECT_FALSE(form->field(Field::companyName)->isVisible());
    EXPECT_TRUE(form->field(Field::contactName)->isVisible());
    click(form->submitButton());
    EXPECT_TRUE(waitUntil([&] { return toastShows(s.subscriptionInvoiceToastInvalid()); }));
    type(form->field(Field::contactName), QString::fromUtf8("张三"));
    click(form->submitButton());
    ASSERT_TRUE(waitUntil([&] { return panel->view() == AccountSubscriptionPanel::View::invoiceView; }));
    QJsonObject sent;
    for (const auto &request : gateway().requestLog()) {
        if (request.path() == kApplyPath)
            sent = request.bodyObject();
    }
    EXPECT_EQ(sent.value("invoiceType").toString(), "personal");
    EXPECT_EQ(sent.value("personName").toString(), QString::fromUtf8("张三"));
    EXPECT_FALSE(sent.contains("companyName"));
    EXPECT_EQ(rowTexts(panel, "subscription-invoice-title-rows").size(), 2);
}

// The invoiced WeChat bill shows no title rows (none was applied for here) and its channel; its
// resend starts empty and sends only to a whole address; a refusal without words keeps the dialog
// with the address and says the fixed text; a success closes it.
TEST_F(SubscriptionInvoiceFixture, AnIssuedInvoiceIsResentToAWholeAddress)
{
    const S s;
    AccountSubscriptionPanel *panel = openBilling();
    ASSERT_TRUE(panel);
    click(visibleNamed(panel, "subscription-bill-invoice-view").first());
    ASSERT_EQ(panel->view(), AccountSubscriptionPanel::View::invoiceView);
    auto *issued = panel->findChild<SubscriptionInvoiceIssuedView *>();
    ASSERT_TRUE(issued);
    EXPECT_EQ(issued->findChild<QWidget *>("subscription-invoice-title-rows"), nullptr);
    const QString paid = formatBillingSlashDate(seededOrder("plus-monthly")->paidTime);
    EXPECT_TRUE(rowTexts(issued, "subscription-invoice-bill-rows")
                    .contains(s.subscriptionInvoiceLabeledValue(s.subscriptionInvoicePaymentInfo(),
                                                                 paid + QStringLiteral(" · ") + s.subscriptionInvoicePayWechat())));

    click(issued->resendButton());
    ASSERT_TRUE(issued->resendDialog());
    VexoTextField *email = issued->resendEmailField();
    ASSERT_TRUE(email);
    EXPECT_TRUE(email->text().isEmpty());
    EXPECT_TRUE(issued->resendSendButton()->isDisabled());
    type(email, QStringLiteral("a@b."));
    EXPECT_TRUE(issued->resendSendButton()->isDisabled());
    type(email, QStringLiteral("billing@xinghe.cn"));
    EXPECT_FALSE(issued->resendSendButton()->isDisabled());

    script("POST", kResendPath, QJsonObject{{"resCode", "BILLING_INVOICE_BUSY"}, {"resMessage", "   "}});
    click(issued->resendSendButton());
    ASSERT_TRUE(waitUntil([&] { return toastShows(s.subscriptionInvoiceToastResendFailed()); }));
    ASSERT_TRUE(waitUntil([&] { return !issued->isSending(); }));
    ASSERT_TRUE(issued->resendDialog());
    EXPECT_EQ(issued->resendEmailField()->text(), "billing@xinghe.cn");

    click(issued->resendSendButton());
    ASSERT_TRUE(waitUntil([&] { return issued->resendDialog() == nullptr; }));
    EXPECT_TRUE(toastShows(s.subscriptionInvoiceToastResendSuccess()));
    EXPECT_EQ(requestsTo("POST", kResendPath), 2);
}

// After an application the resend starts with the address it was sent to, ready to send.
TEST_F(SubscriptionInvoiceFixture, TheResendStartsWithTheAppliedAddress)
{
    AccountSubscriptionPanel *panel = openBilling();
    ASSERT_TRUE(panel);
    click(visibleNamed(panel, "subscription-bill-invoice-apply").first());
    auto *form = panel->findChild<SubscriptionInvoiceApplyView *>();
    ASSERT_TRUE(form);
    type(form->field(Field::companyName), QString::fromUtf8("星河科技有限公司"));
    type(form->field(Field::taxNo), QStringLiteral("9131"));
    type(form->field(Field::email), QStringLiteral("finance@xinghe.cn"));
    click(form->submitButton());
    ASSERT_TRUE(waitUntil([&] { return panel->view() == AccountSubscriptionPanel::View::invoiceView; }));
    auto *issued = panel->findChild<SubscriptionInvoiceIssuedView *>();
    ASSERT_TRUE(issued);
    click(issued->resendButton());
    ASSERT_TRUE(issued->resendEmailField());
    EXPECT_EQ(issued->resendEmailField()->text(), "finance@xinghe.cn");
    EXPECT_FALSE(issued->resendSendButton()->isDisabled());
    type(issued->resendEmailField(), QString());
    EXPECT_TRUE(issued->resendSendButton()->isDisabled());
}

} // namespace

// The bills' chips ask for one kind of order and show only those; "All" brings every bill back.
TEST_F(SubscriptionInvoiceFixture, TheBillChipsShowOneKindOfOrderAtATime)
{
    const S s;
    AccountSubscriptionPanel *panel = openBilling();
    ASSERT_TRUE(panel);
    auto chip = [&](const QString &label) -> QWidget * {
        for (auto *c : panel->findChildren<VexoChip *>("subscription-filter-chip"))
            if (c->isVisible() && c->labelText()->text() == label)
                return c;
        return nullptr;
    };
    struct Case
    {
        QString label;
        int rows;
    };
    // The seeded history: Plus and Pro, two points orders (one failed) and a recording pack.
    for (const Case &c : {Case{s.subscriptionFilterPoints(), 2}, Case{s.subscriptionFilterSubscription(), 2},
                          Case{s.subscriptionFilterAll(), 5}}) {
        SCOPED_TRACE(c.label.toStdString());
        QWidget *pick = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (pick = chip(c.label)) != nullptr; }));
        click(pick);
        EXPECT_TRUE(waitUntil([&] { return billRows(panel).size() == c.rows; })) << billRows(panel).size();
        EXPECT_EQ(panel->view(), AccountSubscriptionPanel::View::billing);
    }
}

// In Arabic the form's bill line keeps each of its parts in its own direction: the price reads
// "¥" then its digits, left to right, though an Arabic title stands before it.
TEST_F(SubscriptionInvoiceFixture, InArabicTheBillsPriceKeepsItsSignBeforeItsDigits)
{
    followWindowLanguage();
    WindowLocale::install(*context).controller().refreshFromPrefs(QStringLiteral("ar-AE"));
    ASSERT_TRUE(waitUntil([&] { return window->layoutDirection() == Qt::RightToLeft; }));
    AccountSubscriptionPanel *panel = openBilling();
    ASSERT_TRUE(panel);
    // The oldest bill to apply for is the plan's, named by the catalogue in Arabic.
    click(visibleNamed(panel, "subscription-bill-invoice-apply").last());
    auto *line = panel->findChild<VexoText *>(QStringLiteral("subscription-invoice-bill-line"));
    ASSERT_TRUE(line && line->isVisible());
    const QString text = line->text();
    const qsizetype sign = text.indexOf(QChar(0x00A5));
    ASSERT_GE(sign, 0) << text.toStdString();
    ASSERT_TRUE(text.at(sign + 1).isDigit()) << text.toStdString();
    // Where the line's own paragraph puts the sign and the digit after it.
    QTextLayout layout(text, line->font());
    QTextOption option;
    option.setTextDirection(line->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine only = layout.createLine();
    only.setLineWidth(1e6);
    layout.endLayout();
    const QList<QGlyphRun> signRuns = layout.glyphRuns(int(sign), 1);
    const QList<QGlyphRun> digitRuns = layout.glyphRuns(int(sign + 1), 1);
    ASSERT_FALSE(signRuns.isEmpty());
    ASSERT_FALSE(digitRuns.isEmpty());
    EXPECT_LT(signRuns.first().boundingRect().center().x(), digitRuns.first().boundingRect().center().x())
        << "the price reads its digits before its sign in \"" << text.toStdString() << "\"";
}
