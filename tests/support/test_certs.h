#ifndef VALO_TESTS_SUPPORT_TEST_CERTS_H_
#define VALO_TESTS_SUPPORT_TEST_CERTS_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/openssl_ptr.h"

namespace valo::test {

// Certificates made for tests with the OpenSSL API.

// One of a few RSA keys (1024 bits, made once per process: key generation is slow).
// The returned key belongs to the cache; do not free it.
EVP_PKEY* testKey(int index);

using NameEntries = std::vector<std::pair<std::string, std::string>>;  // {"CN", "x"}, ...

struct CertOptions {
  NameEntries subject;
  NameEntries issuer;  // empty: the same as the subject (self-issued)
  EVP_PKEY* subjectKey = nullptr;
  EVP_PKEY* issuerKey = nullptr;  // null: the subject key (self-signed)
  std::string serialHex = "01";
  std::string notBefore = "20240101000000Z";  // 13 characters: UTCTime, 15: GeneralizedTime
  std::string notAfter = "20340101000000Z";
  enum class Constraints { kNone, kEndEntity, kCa } constraints = Constraints::kEndEntity;
  // Extra extensions as {dotted OID, DER value}.
  std::vector<std::pair<std::string, std::string>> extensions;
};

X509Ptr makeCert(const CertOptions& options);

// A root CA, an intermediate CA under it and an end entity under that (keys 0, 1, 2).
struct TestChain {
  X509Ptr root;
  X509Ptr intermediate;
  X509Ptr endEntity;
  EVP_PKEY* endEntityKey = nullptr;
};
TestChain makeChain(const std::string& endEntityCn = "A123456789-00");

// Base64 of a DER PKCS#7 SignedData (no signers) carrying the certificates in this order.
std::string pkcs7ChainBase64(const std::vector<X509*>& certs);

// What a PKCS#7 SignedData (DER) found when checked with OpenSSL: whether the signature
// verifies (trust is not looked at), the content, the signer's digest algorithm, the
// number of certificates it carries and whether the signer has signed attributes.
struct SignedDataCheck {
  bool verified = false;
  std::string content;
  std::string digest;  // e.g. "SHA1"
  int certificates = 0;
  bool signedAttributes = false;
};
SignedDataCheck checkSignedData(const std::string& der);

// Sets TZ (and the C library's idea of the local time zone) until destruction.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// The subject's first CN.
std::string commonNameOf(X509* cert);

}  // namespace valo::test

#endif  // VALO_TESTS_SUPPORT_TEST_CERTS_H_
