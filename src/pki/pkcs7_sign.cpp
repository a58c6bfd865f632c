/*
 * Signs data into a DER PKCS#7 SignedData message with SHA-1, content attached, after checking
 * that the key belongs to the certificate.
 */
#include "pki/pkcs7_sign.h"

#include <openssl/pkcs7.h>

#include <memory>

#include "core/openssl_ptr.h"

namespace valo {

SignOutcome signPkcs7Sha1(X509* cert, EVP_PKEY* key, std::string_view data, std::string& der) {
  // The mismatch is reported before anything is allocated, and `der` is left untouched.
  if (X509_check_private_key(cert, key) != 1) return SignOutcome::kKeyMismatch;
  // The signer's certificate goes in with the signer (no PKCS7_NOCERTS).
  const int flags = PKCS7_BINARY | PKCS7_NOATTR | PKCS7_NOSMIMECAP;
  // PKCS7_PARTIAL leaves the message open, so the signer can be added with its own flags and the
  // content fed in by PKCS7_final.
  Pkcs7Ptr message(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags | PKCS7_PARTIAL));
  BioPtr content = memoryBioOver(data);
  if (!message || !content ||
      PKCS7_sign_add_signer(message.get(), cert, key, EVP_sha1(), flags) == nullptr ||
      PKCS7_final(message.get(), content.get(), flags) != 1) {
    return SignOutcome::kSignFailed;
  }
  unsigned char* bytes = nullptr;
  const int length = i2d_PKCS7(message.get(), &bytes);
  if (length <= 0) return SignOutcome::kSignFailed;
  // The buffer allocated by i2d_PKCS7 is freed through OpenSslFree after its bytes are copied into
  // `der`, which is assigned only on success.
  const std::unique_ptr<unsigned char, OpenSslFree> owned(bytes);
  der.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  return SignOutcome::kOk;
}

}  // namespace valo
