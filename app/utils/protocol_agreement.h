#pragma once

#include "app/gateway_settings.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace vexo {

enum class ProtocolAgreementSlug { user, privacy, record };

// The maker's public web domain, also recognised as an agreement host.
inline const QString kVexoPublicWebDomain = QStringLiteral("www.vexo.cn");

[[nodiscard]] QString protocolAgreementSlugName(ProtocolAgreementSlug slug);

// https://<shareHost>/share/agreement/<slug>?environment=domestic&lang=<langTag>
// The agreement page of a slug name ("user", "privacy", "record") on the share host; the host may
// carry its own scheme and port (a stand-in gateway's share site does).
[[nodiscard]] QUrl protocolAgreementUrl(const QString &shareHost, const QString &slugName, const QString &languageTag);
[[nodiscard]] QString buildProtocolAgreementUrl(const QString &shareHost, ProtocolAgreementSlug slug,
                                                const QString &langTag);

// Where an agreement host can be: the public web domain or any environment's share host.
[[nodiscard]] bool isVexoAgreementShareHost(const QString &host, const GatewaySettings &settings,
                                            const QString &publicWebDomain = kVexoPublicWebDomain);
[[nodiscard]] bool isVexoAgreementSharePath(const QString &path);
[[nodiscard]] bool isVexoAgreementShareUri(const QUrl &url, const GatewaySettings &settings,
                                           const QString &publicWebDomain = kVexoPublicWebDomain);

// An agreement link moved to the current share host with "environment" and "lang" filled in when
// absent; every other link unchanged.
[[nodiscard]] QString resolveProtocolAgreementHref(const std::optional<QString> &link, const QString &shareHost,
                                                   const QString &langTag, const GatewaySettings &settings,
                                                   const QString &publicWebDomain = kVexoPublicWebDomain);

} // namespace vexo
