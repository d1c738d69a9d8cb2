#pragma once

#include <QString>
#include <QUrl>

namespace vexo {

// A mainland mobile number: 11 digits, "1", then 3-9, then nine more digits.
[[nodiscard]] bool isValidChinaMobile(const QString &phone);
// The agreement page of a slug ("user", "privacy", "record") on the share host.
[[nodiscard]] QUrl protocolAgreementUrl(const QString &shareHost, const QString &slug, const QString &languageTag);

} // namespace vexo
