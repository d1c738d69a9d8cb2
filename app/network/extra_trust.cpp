/*
 * Reads extra certificate authorities from a file named by the environment and adds them to a copy
 * of the default TLS settings.
 */
#include "network/extra_trust.h"

#include <QDebug>
#include <QSslCertificate>

namespace vexo {

std::optional<QSslConfiguration> extraTrustConfiguration()
{
    const QString path = qEnvironmentVariable(kExtraCaFileVariable).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
    if (extra.isEmpty()) {
        qWarning().noquote() << QStringLiteral("[Http] no certificate in %1; only the system's are trusted").arg(path);
        return std::nullopt;
    }
    // Starting from the default configuration keeps its authorities, and the process-wide default
    // itself stays unchanged.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(extra);
    return configuration;
}

} // namespace vexo
