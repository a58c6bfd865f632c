#ifndef VALO_GATEWAY_SIM_ISSUING_CA_H_
#define VALO_GATEWAY_SIM_ISSUING_CA_H_

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "sim_crypto.h"

namespace valo::sim {

using Json = nlohmann::ordered_json;

struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;
struct X509ReqDeleter {
  void operator()(X509_REQ* request) const { X509_REQ_free(request); }
};
using CertRequest = std::unique_ptr<X509_REQ, X509ReqDeleter>;

// A PKCS#10 request that passed the gateway's checks, with the name it asks for.
struct CheckedRequest {
  CertRequest request;
  // The subject's CN, or the value of a subject that is one BMPString countryName (the
  // form of requests made in a key container).
  std::string name;
};

// Decodes a Base64 DER request and checks its self-signature and its subject. nullopt
// with `why` set when it fails.
std::optional<CheckedRequest> checkRequest(const std::string& base64, std::string& why);

// Whether `sign` (Base64 DER PKCS#7 SignedData) is one SHA-1 signature over exactly the
// bytes of `content`, made by the key of `signer` (DER) and carrying that certificate.
bool verifyIdentitySignature(const std::string& sign, const std::string& content,
                             const std::string& signerDer, std::string& why);

// The simulator's issuing chain: a root CA, an intermediate CA under it, and the end
// entities it issues. Both CA keys are made on first use, so a simulator that issues
// nothing pays nothing for them.
class IssuingCa {
 public:
  // A certificate for the request's key, subject C=TW, O=VALO test only, CN=`cn`, valid for
  // a year from now, with a fresh random serial. nullptr when OpenSSL fails.
  Certificate issue(X509_REQ* request, const std::string& cn);

  // Base64 of a DER PKCS#7 SignedData without signers carrying the end entity, the
  // intermediate and the root, in that order; "" when it cannot be made.
  std::string chainBase64(X509* endEntity);

  // The two CA keys (PEM) and certificates (Base64 DER), so a restarted simulator keeps
  // issuing under the same chain; null before the first certificate was issued.
  Json saved() const;
  // Takes back what saved() gave; false (and nothing changed) when it is not whole.
  bool restore(const Json& saved);

 private:
  bool ensureChain();

  PrivateKey rootKey_;
  PrivateKey intermediateKey_;
  Certificate root_;
  Certificate intermediate_;
};

// Base64 of a certificate's DER.
std::string certBase64(X509* cert);
// The DER bytes of a certificate.
std::string certDer(X509* cert);
// Base64 DER back to a certificate; nullptr when it is none.
Certificate certFromBase64(const std::string& base64);

// The fields the gateway answers for a certificate, as the client describes one: `cn`,
// `certUserId` (the CN up to its first "-"), `serial` (upper-case hex without leading
// zeros), `issuer` ("CN=..., O=..., C=TW"), `notBefore`, `notAfter`
// (local time, "%Y%m%d%H%M%S").
Json describeIssued(X509* cert);

}  // namespace valo::sim

#endif  // VALO_GATEWAY_SIM_ISSUING_CA_H_
