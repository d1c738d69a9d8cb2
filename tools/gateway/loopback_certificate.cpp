/*
 * Builds a short-lived, self-signed P-256 certificate in memory with OpenSSL and returns it and
 * its key as PEM text. Each step reports failure, and any failure gives no certificate at all
 * rather than a partial one. OpenSSL objects are held in unique_ptr aliases, so the early returns
 * free them.
 */
#include "tools/gateway/loopback_certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace vexo::gateway {

namespace {

// Carries the OpenSSL free function in the type, so the pointers need no deleter passed at
// construction.
template<class T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Seven days, 604800 seconds, counted from the moment of creation.
constexpr long kValiditySec = 7L * 24 * 3600;

// The certificate is passed as both issuer and subject because it signs itself. The "hash" key
// identifier is computed from its public key, so the key must be set before that extension is
// added. X509_add_ext() stores a copy, which leaves ours to be freed here.
bool addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const ExtPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

QByteArray pemOf(const std::function<int(BIO *)> &write)
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char *data = nullptr;
    // The pointer leads into the BIO's own memory, so the bytes are copied out before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

} // namespace

std::optional<LoopbackCertificate> makeLoopbackCertificate()
{
    const KeyPtr key(EVP_EC_gen("P-256"));
    const CertPtr cert(X509_new());
    if (!key || !cert)
        return std::nullopt;
    // A random serial: a browser or client that saw an earlier run's certificate keeps them apart.
    unsigned char serialBytes[16];
    const BnPtr serial(BN_new());
    if (RAND_bytes(serialBytes, sizeof serialBytes) != 1 || !serial
        || !BN_bin2bn(serialBytes, sizeof serialBytes, serial.get()))
        return std::nullopt;
    // An odd number cannot be zero, which a serial must not be. Clearing bit 127 then turns a
    // leading byte of 0xC3 into 0x43.
    BN_set_bit(serial.get(), 0);
    BN_clear_bit(serial.get(), 127); // positive, as the encoding wants
    // Points into the certificate and must not be freed. The common name added through it below is
    // the subject, later copied as the issuer.
    X509_NAME *name = X509_get_subject_name(cert.get());
    // The chain stops at the first failure. Version 2 means X.509 v3, as numbering starts at zero,
    // and extensions need v3. Validity starts an hour back to tolerate a client clock that runs
    // slightly behind. Signing comes last because the signature covers all the fields set before
    // it.
    const bool built = X509_set_version(cert.get(), 2) == 1
        && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr
        && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr
        && X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySec) != nullptr
        && X509_set_pubkey(cert.get(), key.get()) == 1
        && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char *>("vexo-gateway loopback"), -1, -1, 0) == 1
        && X509_set_issuer_name(cert.get(), name) == 1
        && addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
        && addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign")
        && addExtension(cert.get(), NID_ext_key_usage, "serverAuth")
        && addExtension(cert.get(), NID_subject_key_identifier, "hash")
        && addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
        && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!built)
        return std::nullopt;
    LoopbackCertificate made{pemOf([&](BIO *bio) { return PEM_write_bio_X509(bio, cert.get()); }),
                             pemOf([&](BIO *bio) {
                                 // No cipher and no passphrase: the key is written unencrypted, so
                                 // the server can load it without a prompt.
                                 return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                             })};
    if (made.certificatePem.isEmpty() || made.privateKeyPem.isEmpty())
        return std::nullopt;
    return made;
}

} // namespace vexo::gateway
