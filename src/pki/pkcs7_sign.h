#ifndef VALO_PKI_PKCS7_SIGN_H_
#define VALO_PKI_PKCS7_SIGN_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>

namespace valo {

enum class SignOutcome { kOk, kKeyMismatch, kSignFailed };

// A PKCS#7 SignedData over `data`: content attached as type data, one signer with SHA-1
// and no signed or unsigned attributes, the signer's certificate included. `der` gets
// the DER encoding on kOk. kKeyMismatch when the key does not belong to the certificate.
SignOutcome signPkcs7Sha1(X509* cert, EVP_PKEY* key, std::string_view data, std::string& der);

}  // namespace valo

#endif  // VALO_PKI_PKCS7_SIGN_H_
