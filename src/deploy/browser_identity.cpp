/*
 * Builds the NssIdentity a deployment writes into the browsers' databases: the certificate, its
 * key as DER PKCS#8, a nickname from the common name, and the chain's intermediates. Chain members
 * that are self-issued, or that cannot be parsed, are left out.
 */
#include "deploy/browser_identity.h"

#include <openssl/x509v3.h>

#include "core/openssl_ptr.h"
#include "deploy/browser_db_import.h"
#include "platform/cert_chain.h"

namespace valo {
namespace {

using Pkcs8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO,
                                 OpenSslDeleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

// Gives "" when there is no key or it cannot be converted or encoded, which leaves the identity's
// key part empty.
std::string privateKeyInfoDer(EVP_PKEY* key) {
  Pkcs8Ptr info(key != nullptr ? EVP_PKEY2PKCS8(key) : nullptr);
  if (!info) return "";
  unsigned char* bytes = nullptr;
  const int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &bytes);
  if (length <= 0) return "";
  std::string der(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  // The encoded key is zeroed before its buffer is freed, so only the returned copy holds it.
  OPENSSL_clear_free(bytes, static_cast<size_t>(length));
  return der;
}

bool isSelfIssued(const std::string& der) {
  X509Ptr cert = certificateFromDer(der);
  // A certificate that cannot be parsed counts as self-issued, so it is dropped as well.
  return !cert || X509_check_issued(cert.get(), cert.get()) == X509_V_OK;
}

}  // namespace

NssIdentity browserIdentity(EVP_PKEY* key, const std::string& certDer,
                            const std::vector<std::string>& pool, const std::string& commonName) {
  NssIdentity identity;
  identity.certificateDer = certDer;
  identity.privateKeyInfoDer = privateKeyInfoDer(key);
  identity.nickname = browserCertNickname(commonName);
  const std::vector<std::string> chain = platform::buildCertChain(certDer, pool);
  // The loop starts at index 1, past the first chain entry, and checks each later one.
  for (size_t i = 1; i < chain.size(); ++i) {
    // A root is never handed to a browser: that would be a decision about trust.
    if (!isSelfIssued(chain[i])) identity.intermediateDers.push_back(chain[i]);
  }
  return identity;
}

}  // namespace valo
