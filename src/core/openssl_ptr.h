#ifndef VALO_CORE_OPENSSL_PTR_H_
#define VALO_CORE_OPENSSL_PTR_H_

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace valo {

// OpenSSL objects owned by std::unique_ptr with their own free functions.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* object) const { Free(object); }
};

// Memory that OpenSSL allocated for the caller (OPENSSL_free).
struct OpenSslFree {
  void operator()(void* memory) const { OPENSSL_free(memory); }
};

inline void freeX509Stack(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
inline void freeBio(BIO* bio) { BIO_free_all(bio); }

using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<STACK_OF(X509), freeX509Stack>>;
using X509ReqPtr = std::unique_ptr<X509_REQ, OpenSslDeleter<X509_REQ, X509_REQ_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, OpenSslDeleter<X509_NAME, X509_NAME_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using EvpPkeyCtxPtr =
    std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, freeBio>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12, PKCS12_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, OpenSslDeleter<PKCS7, PKCS7_free>>;

// A read-only memory BIO over `bytes` (which must outlive it).
inline BioPtr memoryBioOver(std::string_view bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Everything written into a memory BIO so far.
inline std::string memoryBioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

// The DER encoding of a certificate ("" when it cannot be encoded).
inline std::string certificateDer(X509* cert) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  if (length <= 0) return std::string();
  const std::unique_ptr<unsigned char, OpenSslFree> owned(der);
  return std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
}

// A certificate read from DER bytes, or null.
inline X509Ptr certificateFromDer(std::string_view der) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

// The private key as unencrypted PKCS#8 PEM ("-----BEGIN PRIVATE KEY-----", lines of 64
// characters, LF line ends); "" when it cannot be written.
inline std::string privateKeyToPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::string();
  }
  return memoryBioText(bio.get());
}

// A private key read from unencrypted PEM text, or null.
inline EvpPkeyPtr privateKeyFromPem(std::string_view pem) {
  BioPtr bio = memoryBioOver(pem);
  if (!bio) return nullptr;
  return EvpPkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>("")));
}

}  // namespace valo

#endif  // VALO_CORE_OPENSSL_PTR_H_
