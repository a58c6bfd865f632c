#include "gateway/rsa_envelope.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/base64.h"
#include "core/der_reader.h"
#include "core/pem_block.h"

namespace valo {
namespace {

struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// The RSA key of a SubjectPublicKeyInfo (SEQUENCE { SEQUENCE { rsaEncryption, NULL },
// BIT STRING holding the RSAPublicKey }), or null when it holds anything else. Read by hand
// and handed to d2i_PublicKey: d2i_PUBKEY and PEM_read_bio_PUBKEY ask every key decoder of
// the library first, which took 100 to 300 microseconds of each client's start against
// one for this.
EVP_PKEY* rsaKeyOfPublicKeyInfo(const unsigned char* der, size_t length) {
  static constexpr unsigned char kRsaEncryption[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                                     0x0d, 0x01, 0x01, 0x01};
  const unsigned char* cursor = der;
  DerElement info;
  DerElement algorithm;
  DerElement oid;
  DerElement bits;
  if (!readDerElement(cursor, der + length, info) || cursor != der + length ||
      info.tag != V_ASN1_SEQUENCE) {
    return nullptr;
  }
  cursor = info.contents;
  if (!readDerElement(cursor, info.end(), algorithm) || algorithm.tag != V_ASN1_SEQUENCE ||
      !readDerElement(cursor, info.end(), bits) || bits.tag != V_ASN1_BIT_STRING ||
      cursor != info.end() || bits.length < 2 || bits.contents[0] != 0) {
    return nullptr;
  }
  const unsigned char* inAlgorithm = algorithm.contents;
  if (!readDerElement(inAlgorithm, algorithm.end(), oid) || oid.tag != V_ASN1_OBJECT ||
      oid.length != sizeof kRsaEncryption ||
      std::memcmp(oid.contents, kRsaEncryption, sizeof kRsaEncryption) != 0) {
    return nullptr;
  }
  const unsigned char* rsaKey = bits.contents + 1;  // past the count of unused bits
  const long rsaKeyLength = static_cast<long>(bits.length - 1);
  EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &rsaKey, rsaKeyLength);
  if (key != nullptr && rsaKey != bits.end()) {
    EVP_PKEY_free(key);  // bytes after the key: not a key file we wrote
    return nullptr;
  }
  return key;
}

}  // namespace

std::optional<RsaEnvelope> RsaEnvelope::fromPublicKeyPem(std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return std::nullopt;
  const std::optional<PemBlock> block = readPemBlock(bio.get());
  EVP_PKEY* key = block && block->type == PEM_STRING_PUBLIC
                      ? rsaKeyOfPublicKeyInfo(block->der.data(), block->der.size())
                      : nullptr;
  ERR_clear_error();
  if (!key) return std::nullopt;
  if (static_cast<size_t>(EVP_PKEY_get_size(key)) != kBlockSize) {
    EVP_PKEY_free(key);
    return std::nullopt;
  }
  return RsaEnvelope(key);
}

std::string RsaEnvelope::sealValue(std::string_view value) const {
  if (value.size() > kMaxValueLength) return std::string();
  PkeyCtx ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
  unsigned char sealed[kBlockSize] = {};
  size_t sealedLength = sizeof sealed;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(ctx.get(), sealed, &sealedLength,
                       reinterpret_cast<const unsigned char*>(value.data()), value.size()) <= 0) {
    ERR_clear_error();
    return std::string();
  }
  return base64Encode(sealed, sealedLength);
}

std::optional<std::string> RsaEnvelope::openReply(std::string_view body) const {
  // The decoded bytes never outnumber the characters, so one pass into a buffer as large
  // as the body decodes everything.
  std::vector<uint8_t> bytes(body.size());
  size_t decoded = 0;
  base64Decode(body.data(), body.size(), bytes.data(), bytes.size(), &decoded);
  if (decoded == 0) return std::nullopt;
  bytes.resize(decoded);
  PkeyCtx ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
  if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    ERR_clear_error();
    return std::nullopt;
  }
  std::string opened;
  unsigned char block[kBlockSize];
  for (size_t offset = 0; offset < bytes.size(); offset += kBlockSize) {
    size_t blockLength = std::min(kBlockSize, bytes.size() - offset);
    size_t recovered = sizeof block;
    if (EVP_PKEY_verify_recover(ctx.get(), block, &recovered, bytes.data() + offset, blockLength) >
        0) {
      opened.append(reinterpret_cast<const char*>(block), recovered);
    } else {
      ERR_clear_error();
    }
  }
  if (opened.empty()) return std::nullopt;
  return opened;
}

}  // namespace valo
