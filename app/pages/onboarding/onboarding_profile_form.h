#pragma once

#include "generated/l10n.h"
#include "services/onboarding/onboarding_service.h"

#include <QList>
#include <QString>

namespace vexo {

// One detail field of an industry's form: its name in the saved profile, label and placeholder.
struct OnboardingDetailField
{
    QString key; // "field1", "field2", "term"
    QString label;
    QString hint;
};

// The industries the profile step offers when the server lists none, in their order.
[[nodiscard]] const QStringList &fallbackOnboardingIndustryCodes();

// An industry's name: the server's when it gave one, else the catalogue's ("sales-success" is the
// sales industry); an unknown code without a name shows itself.
[[nodiscard]] QString onboardingIndustryName(const S &s, const OnboardingIndustry &industry);

// The industries to offer: the server's, or the fallback list when it gave none.
[[nodiscard]] QList<OnboardingIndustry> offeredOnboardingIndustries(const QList<OnboardingIndustry> &fromServer);

// The details an industry asks for after the company: two, three for "other"; an unknown code
// asks for the two of "other".
[[nodiscard]] QList<OnboardingDetailField> onboardingDetailFields(const S &s, const QString &industryCode);

// The label of an extraction review row: the field's name in the catalogue, the key itself for a
// field the catalogue does not name, then the fullwidth colon.
[[nodiscard]] QString onboardingExtractedFieldLabel(const S &s, const QString &key);

} // namespace vexo
