/*
 * Covers the way of an invoice request from the typed form to the rows that show it. company()
 * supplies a valid form which the tests copy and change; invoiceFormIsValid judges it,
 * invoiceApplicationOf turns it into the request, and invoiceTitleRows lists the request's values
 * under localized labels. At each of these stages the title type decides which fields count, so
 * text left over from the other type must not come through. The remaining tests check the address
 * rule, the order id, the channel label and the failure text.
 */
#include "i18n/message_facility.h"
#include "services/billing/invoice_form.h"
#include "utils/settings_email.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

class InvoiceFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The locale is fixed before the strings are taken, since the channel test compares
        // against Chinese labels such as 微信支付.
        facility.setCurrentLocaleName(QStringLiteral("zh_CN"));
        s = facility.current();
    }

    // The spaces around the name and the address are there on purpose: the form is valid with
    // them, and the JSON must carry both without them. No contact is set, so the same form turns
    // invalid once its type becomes personal.
    static InvoiceFormInput company()
    {
        InvoiceFormInput form;
        form.titleType = BillingInvoiceTitleType::company;
        form.companyName = QStringLiteral(" 星河科技有限公司 ");
        form.taxNo = QStringLiteral("91310000MA1K000000");
        form.email = QStringLiteral(" finance@xinghe.cn ");
        return form;
    }

    MessageFacility facility;
    S s;
};

TEST_F(InvoiceFormTest, TheAddressRuleTakesTheWholeTrimmedText)
{
    // One at sign with text before it, and a dot inside the domain with text on both sides. The
    // function does not trim: a trailing tab fails, as does the ideographic space U+3000, so
    // callers trim first.
    const struct
    {
        const char *text;
        bool ok;
    } cases[] = {
        {"a@b.co", true},          {"名字@例子.中国", true},   {"a.b@c.d.e", true},
        {"a b@c.de", false},       {"a@@b.co", false},         {"a@b", false},
        {"a@b.", false},           {"@b.co", false},           {"a@.co", false},
        {"a@b.co\t", false},       {"a\u3000b@c.de", false},   {"", false},
        {"first@x.cn,second@y.cn", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSettingsEmail(QString::fromUtf8(c.text)), c.ok) << c.text;
}

TEST_F(InvoiceFormTest, ValidityChecksOnlyTheFieldsOfTheTitleType)
{
    // Each spoiled copy differs from the valid form in one field, which gives a false verdict a
    // single cause.
    InvoiceFormInput noTax = company();
    // Spaces alone count as blank, so a test for mere emptiness would not be enough.
    noTax.taxNo = QStringLiteral("   ");
    InvoiceFormInput noName = company();
    noName.companyName.clear();
    InvoiceFormInput badMail = company();
    badMail.email = QStringLiteral("finance@xinghe");
    InvoiceFormInput spacedMail = company();
    spacedMail.email = QStringLiteral("fin ance@xinghe.cn");
    // Switched to personal with the company fields still typed: only the contact counts.
    InvoiceFormInput personal = company();
    personal.titleType = BillingInvoiceTitleType::personal;
    // The contact is the sole difference from the row before, and it turns the verdict from false
    // to true.
    InvoiceFormInput person = personal;
    person.contactName = QStringLiteral("张三");
    InvoiceFormInput personNoMail = person;
    personNoMail.email.clear();
    InvoiceFormInput personNoTaxNeeded = person;
    // With name and tax number gone, this row would fail if the company checks still ran for a
    // personal title.
    personNoTaxNeeded.companyName.clear();
    personNoTaxNeeded.taxNo.clear();

    const struct
    {
        const char *name;
        InvoiceFormInput form;
        bool valid;
    } cases[] = {
        {"company with name, tax number and address only", company(), true},
        {"company with a blank tax number", noTax, false},
        {"company without a name", noName, false},
        {"no dot after the at sign", badMail, false},
        {"a space inside the address", spacedMail, false},
        {"personal without a contact", personal, false},
        {"personal with a contact", person, true},
        {"personal without an address", personNoMail, false},
        {"personal needs no company data", personNoTaxNeeded, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(invoiceFormIsValid(c.form), c.valid) << c.name;
}

TEST_F(InvoiceFormTest, TheApplicationCarriesOnlyItsTitleTypesFields)
{
    const QJsonObject companyBody = invoiceApplicationOf(QStringLiteral("PAY1"), company()).toJson();
    // The whole object is compared, so an extra key for an unfilled field such as the address
    // would fail as surely as a missing one.
    EXPECT_EQ(companyBody, (QJsonObject{{"orderId", "PAY1"},
                                        {"invoiceType", "company"},
                                        {"email", "finance@xinghe.cn"},
                                        {"companyName", QString::fromUtf8("星河科技有限公司")},
                                        {"taxNo", "91310000MA1K000000"}}))
        << QJsonDocument(companyBody).toJson().constData();

    InvoiceFormInput switched = company();
    switched.address = QStringLiteral("上海");
    switched.bankAccount = QStringLiteral("6222");
    // The type changes after the company fields are filled, as when a user switches over late; the
    // form keeps them, the application must not.
    switched.titleType = BillingInvoiceTitleType::personal;
    switched.contactName = QStringLiteral("张三");
    switched.contactPhone = QStringLiteral("13800138000");
    const BillingInvoiceApplication personal = invoiceApplicationOf(QStringLiteral("PAY2"), switched);
    EXPECT_EQ(personal.toJson(), (QJsonObject{{"orderId", "PAY2"},
                                              {"invoiceType", "personal"},
                                              {"email", "finance@xinghe.cn"},
                                              {"personName", QString::fromUtf8("张三")},
                                              {"contactPhone", "13800138000"}}));
    // The JSON alone can't tell whether toJson skipped the company values or the application
    // dropped them, so the members are checked too.
    EXPECT_TRUE(personal.companyName.isEmpty());
    EXPECT_TRUE(personal.address.isEmpty());
}

TEST_F(InvoiceFormTest, TheOrderIdIsTheOrderNumberElseTheRowsId)
{
    SubscriptionBillingItem bill;
    bill.id = QStringLiteral("STORE-9");
    bill.orderNo = QStringLiteral("PAY7");
    // The order number wins while it is there, then the row's id; with both empty the result is
    // empty, and a caller has to expect that.
    EXPECT_EQ(billingInvoiceOrderId(bill), "PAY7");
    bill.orderNo.clear();
    EXPECT_EQ(billingInvoiceOrderId(bill), "STORE-9");
    bill.id.clear();
    EXPECT_TRUE(billingInvoiceOrderId(bill).isEmpty());
}

TEST_F(InvoiceFormTest, TitleRowsFollowTheTypeAndLeaveEmptyValuesOut)
{
    // Without an application there are no rows at all, not rows with empty values.
    EXPECT_TRUE(invoiceTitleRows(s, std::nullopt).isEmpty());

    BillingInvoiceApplication companyApp = invoiceApplicationOf(QStringLiteral("PAY1"), company());
    companyApp.bankName = QStringLiteral("招商银行");
    // Stray personal values on a company application are not its rows.
    companyApp.personName = QStringLiteral("不该出现");
    const QList<std::pair<QString, QString>> companyRows = invoiceTitleRows(s, companyApp);
    // The order of the rows is part of the contract, and the address, left unfilled, gets none.
    // The name keeps its outer spaces because the application holds it as typed and they go when
    // the JSON is made, while the email comes out trimmed already.
    const QList<std::pair<QString, QString>> expected{
        {s.subscriptionInvoiceFieldCompanyName(), QString::fromUtf8(" 星河科技有限公司 ")},
        {s.subscriptionInvoiceFieldTaxId(), QStringLiteral("91310000MA1K000000")},
        {s.subscriptionInvoiceFieldBankName(), QString::fromUtf8("招商银行")},
        {s.subscriptionInvoiceFieldEmail(), QStringLiteral("finance@xinghe.cn")}};
    EXPECT_EQ(companyRows, expected);

    // Filled by hand because invoiceApplicationOf would leave the company name out, and the filter
    // in invoiceTitleRows would then go untested.
    BillingInvoiceApplication personal;
    personal.invoiceType = BillingInvoiceTitleType::personal;
    personal.personName = QStringLiteral("张三");
    personal.email = QStringLiteral("z@s.cn");
    personal.companyName = QStringLiteral("不该出现");
    EXPECT_EQ(invoiceTitleRows(s, personal),
              (QList<std::pair<QString, QString>>{{s.subscriptionInvoiceFieldContact(), QString::fromUtf8("张三")},
                                                  {s.subscriptionInvoiceFieldEmail(), QStringLiteral("z@s.cn")}}));
}

TEST_F(InvoiceFormTest, ThePaymentChannelNamesItselfOrStandsAsItsCode)
{
    // An unknown code such as STRIPE comes back unchanged. An empty channel is treated like a
    // missing one and gives no label, which lets a caller leave the row out.
    const struct
    {
        std::optional<QString> channel;
        std::optional<QString> label;
    } cases[] = {
        {QStringLiteral("WECHAT"), QString::fromUtf8("微信支付")},
        {QStringLiteral("ALIPAY"), QString::fromUtf8("支付宝")},
        {QStringLiteral("STRIPE"), QStringLiteral("STRIPE")},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(invoicePayChannelLabel(s, c.channel), c.label) << c.channel.value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(InvoiceFormTest, AFailureShowsTheServersMessageOnlyWhenItSaysSomething)
{
    // The caller supplies the fallback. It replaces a message that is absent or holds nothing but
    // whitespace, and it also serves for a transport error.
    const QString fallback = s.subscriptionInvoiceToastSubmitFailed();
    const struct
    {
        const char *name;
        BillingFailure failure;
        QString text;
    } cases[] = {
        {"server message", {BillingApiException{QStringLiteral("PARAM_INVALID"), QString::fromUtf8("该订单已开票")}},
         QString::fromUtf8("该订单已开票")},
        {"blank message", {BillingApiException{QStringLiteral("PARAM_INVALID"), QStringLiteral("  \t")}}, fallback},
        {"no message", {BillingApiException{QStringLiteral("UNKNOWN"), std::nullopt}}, fallback},
        {"transport", {HttpError{}}, fallback},
    };
    for (const auto &c : cases)
        EXPECT_EQ(invoiceFailureText(c.failure, fallback), c.text) << c.name;
}

} // namespace
} // namespace vexo::test
