#include "core/pem_block.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace valo {

std::optional<PemBlock> readPemBlock(BIO* bio) {
  char* type = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  std::optional<PemBlock> block;
  if (bio != nullptr && PEM_read_bio(bio, &type, &header, &data, &length) == 1) {
    block = PemBlock{type, std::vector<unsigned char>(data, data + length)};
  }
  OPENSSL_free(type);
  OPENSSL_free(header);
  OPENSSL_free(data);
  // The end of the text leaves an error on the queue; the TLS layer must not see it.
  ERR_clear_error();
  return block;
}

bool isCertificateBlock(const std::string& type) {
  return type == PEM_STRING_X509 || type == PEM_STRING_X509_OLD || type == PEM_STRING_X509_TRUSTED;
}

X509* certificateOf(const PemBlock& block) {
  const unsigned char* cursor = block.der.data();
  const long length = static_cast<long>(block.der.size());
  X509* cert = nullptr;
  if (block.type == PEM_STRING_X509_TRUSTED) {
    cert = d2i_X509_AUX(nullptr, &cursor, length);
  } else if (isCertificateBlock(block.type)) {
    cert = d2i_X509(nullptr, &cursor, length);
  }
  ERR_clear_error();
  return cert;
}

}  // namespace valo
