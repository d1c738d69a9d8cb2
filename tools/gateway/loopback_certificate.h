#pragma once

#include <QByteArray>

#include <optional>

namespace vexo::gateway {

// A self-signed certificate for 127.0.0.1 and localhost with its private key, both PEM, made
// afresh at each start so no key is ever stored or shared. Clients trust it only when told to.
struct LoopbackCertificate
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

// None when the crypto library cannot make one.
[[nodiscard]] std::optional<LoopbackCertificate> makeLoopbackCertificate();

} // namespace vexo::gateway
