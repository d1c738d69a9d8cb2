/*
 * Turns industry codes and extracted field keys into the texts the profile form shows.
 * industryTexts is the one table from code to catalogue texts, and both the industry's name and
 * its detail fields come from it. The server's list and names win over the built-in ones. Codes
 * and keys without a catalogue text still give something to show, so callers have no error case to
 * handle.
 */
#include "pages/onboarding/onboarding_profile_form.h"

#include <algorithm>

namespace vexo {

// Built on the first call and shared afterwards, so the returned reference stays valid. Each code
// here has a branch in industryTexts. A code added without one would show as its raw code and ask
// for the details of "other".
const QStringList &fallbackOnboardingIndustryCodes()
{
    static const QStringList codes{QStringLiteral("executive"), QStringLiteral("investment"),
                                   QStringLiteral("consulting"), QStringLiteral("hr"),
                                   QStringLiteral("recruiting"), QStringLiteral("sales-success"),
                                   QStringLiteral("procurement"), QStringLiteral("legal"),
                                   QStringLiteral("other")};
    return codes;
}

namespace {

// The catalogue texts of one industry: its name, then label and placeholder of its two details.
// The initialisers below are positional, so the order of the members matters.
struct IndustryTexts
{
    QString name, field1, field1Hint, field2, field2Hint;
};

// Matches the code exactly, case included: "legal" finds its texts, "Legal" gives nullopt. The
// texts are fetched from s on each call and not cached, so they follow the catalogue passed in.
std::optional<IndustryTexts> industryTexts(const S &s, const QString &code)
{
    if (code == QLatin1String("executive"))
        return IndustryTexts{s.onboardingIndustryExecutive(), s.onboardingIndustryExecutiveField1(),
                             s.onboardingIndustryExecutiveField1Hint(), s.onboardingIndustryExecutiveField2(),
                             s.onboardingIndustryExecutiveField2Hint()};
    if (code == QLatin1String("investment"))
        return IndustryTexts{s.onboardingIndustryInvestment(), s.onboardingIndustryInvestmentField1(),
                             s.onboardingIndustryInvestmentField1Hint(), s.onboardingIndustryInvestmentField2(),
                             s.onboardingIndustryInvestmentField2Hint()};
    if (code == QLatin1String("consulting"))
        return IndustryTexts{s.onboardingIndustryConsulting(), s.onboardingIndustryConsultingField1(),
                             s.onboardingIndustryConsultingField1Hint(), s.onboardingIndustryConsultingField2(),
                             s.onboardingIndustryConsultingField2Hint()};
    if (code == QLatin1String("hr"))
        return IndustryTexts{s.onboardingIndustryHr(), s.onboardingIndustryHrField1(), s.onboardingIndustryHrField1Hint(),
                             s.onboardingIndustryHrField2(), s.onboardingIndustryHrField2Hint()};
    if (code == QLatin1String("recruiting"))
        return IndustryTexts{s.onboardingIndustryRecruiting(), s.onboardingIndustryRecruitingField1(),
                             s.onboardingIndustryRecruitingField1Hint(), s.onboardingIndustryRecruitingField2(),
                             s.onboardingIndustryRecruitingField2Hint()};
    if (code == QLatin1String("sales-success"))
        return IndustryTexts{s.onboardingIndustrySales(), s.onboardingIndustrySalesField1(),
                             s.onboardingIndustrySalesField1Hint(), s.onboardingIndustrySalesField2(),
                             s.onboardingIndustrySalesField2Hint()};
    if (code == QLatin1String("procurement"))
        return IndustryTexts{s.onboardingIndustryProcurement(), s.onboardingIndustryProcurementField1(),
                             s.onboardingIndustryProcurementField1Hint(), s.onboardingIndustryProcurementField2(),
                             s.onboardingIndustryProcurementField2Hint()};
    if (code == QLatin1String("legal"))
        return IndustryTexts{s.onboardingIndustryLegal(), s.onboardingIndustryLegalField1(),
                             s.onboardingIndustryLegalField1Hint(), s.onboardingIndustryLegalField2(),
                             s.onboardingIndustryLegalField2Hint()};
    if (code == QLatin1String("other"))
        return IndustryTexts{s.onboardingIndustryOther(), s.onboardingIndustryOtherField1(),
                             s.onboardingIndustryOtherField1Hint(), s.onboardingIndustryOtherField2(),
                             s.onboardingIndustryOtherField2Hint()};
    // Callers choose their own substitute: onboardingIndustryName shows the code,
    // onboardingDetailFields takes the texts of "other".
    return std::nullopt;
}

} // namespace

QString onboardingIndustryName(const S &s, const OnboardingIndustry &industry)
{
    // A name from the server is shown as it came, even when the catalogue has a text for the code.
    if (!industry.name.isEmpty())
        return industry.name;
    const std::optional<IndustryTexts> texts = industryTexts(s, industry.code);
    return texts ? texts->name : industry.code;
}

QList<OnboardingIndustry> offeredOnboardingIndustries(const QList<OnboardingIndustry> &fromServer)
{
    // All or nothing: a server list with a single industry is offered as that one, without topping
    // it up from the fallback.
    if (!fromServer.isEmpty())
        return fromServer;
    QList<OnboardingIndustry> fallback;
    // The name stays empty on purpose, so that onboardingIndustryName looks it up in the
    // catalogue.
    for (const QString &code : fallbackOnboardingIndustryCodes())
        fallback.append({code, {}});
    return fallback;
}

QList<OnboardingDetailField> onboardingDetailFields(const S &s, const QString &industryCode)
{
    const bool known = industryTexts(s, industryCode).has_value();
    // Only the texts fall back to "other"; the check for the third field below looks at the
    // original industryCode. So "other" gives field1, field2 and term, while an unknown "banking"
    // gives field1 and field2 with the same labels.
    const QString code = known ? industryCode : QStringLiteral("other");
    // Dereferenced without a check: code is either one just found or "other", so the "other"
    // branch of industryTexts has to stay.
    const IndustryTexts texts = *industryTexts(s, code);
    QList<OnboardingDetailField> fields{{QStringLiteral("field1"), texts.field1, texts.field1Hint},
                                        {QStringLiteral("field2"), texts.field2, texts.field2Hint}};
    // "other" asks for its terms as well, with the second detail's example once more.
    if (industryCode == QLatin1String("other"))
        fields.append({QStringLiteral("term"), s.onboardingExtraTerm(), texts.field2Hint});
    return fields;
}

QString onboardingExtractedFieldLabel(const S &s, const QString &key)
{
    // True when key equals one of the names exactly, which lets singular and plural keys share a
    // label: "partner" and "partners" both get the partner text.
    const auto is = [&key](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&key](const char *name) { return key == QLatin1String(name); });
    };
    // Starts as the key, so a key that matches no branch keeps itself as label: "budget" ends as
    // "budget" plus the colon.
    QString name = key;
    if (is({"role"}))
        name = s.onboardingExtraRole();
    else if (is({"product"}))
        name = s.onboardingExtraProduct();
    else if (is({"terms", "term"}))
        name = s.onboardingExtraTerm();
    else if (is({"partner", "partners"}))
        name = s.onboardingExtraPartner();
    else if (is({"project"}))
        name = s.onboardingExtraProject();
    else if (is({"colleague", "colleagues"}))
        name = s.onboardingExtraColleague();
    else if (is({"cadence"}))
        name = s.onboardingExtraCadence();
    else if (is({"industry"}))
        name = s.onboardingExtraIndustry();
    else if (is({"company"}))
        name = s.onboardingExtraCompany();
    else if (is({"department"}))
        name = s.onboardingExtraDepartment();
    else if (is({"annualPriority"}))
        name = s.onboardingExtraAnnualPriority();
    // Added after the lookup, so catalogue labels and raw keys both end in the colon.
    return name + QStringLiteral("：");
}

} // namespace vexo
