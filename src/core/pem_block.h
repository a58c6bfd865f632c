#ifndef VALO_CORE_PEM_BLOCK_H_
#define VALO_CORE_PEM_BLOCK_H_

#include <openssl/bio.h>
#include <openssl/x509.h>

#include <optional>
#include <string>
#include <vector>

namespace valo {

// One block of PEM text: its type ("CERTIFICATE", "PUBLIC KEY", ...) and its DER bytes.
struct PemBlock {
  std::string type;
  std::vector<unsigned char> der;
};

// Reads the next block of `bio`, only its Base64 decoded: nothing in it is interpreted,
// which keeps OpenSSL 3's key decoders (about 100 to 300 µs a key) out of reading a file
// of many certificates. nullopt at the end of the text or at a damaged block. Leaves no
// error on OpenSSL's queue.
std::optional<PemBlock> readPemBlock(BIO* bio);

// Whether a block of this type holds a certificate (with OpenSSL's trust settings for
// "TRUSTED CERTIFICATE").
bool isCertificateBlock(const std::string& type);

// The certificate of a certificate block, decoded; null for any other block or damaged
// bytes. The caller frees it.
X509* certificateOf(const PemBlock& block);

}  // namespace valo

#endif  // VALO_CORE_PEM_BLOCK_H_
