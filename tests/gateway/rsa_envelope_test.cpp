// Reading the gateway's public key: only an RSA key of the envelope's block size is taken,
// and values sealed under it open with the matching private key.
#include "gateway/rsa_envelope.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"

namespace valo {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Writes the key's public part as a PEM block into a memory BIO and copies the bytes out before
// the BIO is freed at scope end, since `data` points into the BIO's own buffer.
std::string publicPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), key);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// Same as publicPem but writes the unencrypted private key (no cipher, no passphrase), which the
// refusal test feeds in as a PEM that must not be taken.
std::string privatePem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// Decrypts with PKCS#1 v1.5 padding and returns a fixed marker string on any failure, so a seal
// that does not open shows up as a readable mismatch in EXPECT_EQ.
std::string openValue(EVP_PKEY* key, const std::string& sealed) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                  EVP_PKEY_CTX_free);
  unsigned char opened[RsaEnvelope::kBlockSize];
  // EVP_PKEY_decrypt reads this as the buffer's capacity and overwrites it with the length of the
  // opened value.
  size_t length = sizeof opened;
  if (EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_decrypt(ctx.get(), opened, &length,
                       reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size()) <= 0) {
    return "(does not open)";
  }
  return std::string(reinterpret_cast<const char*>(opened), length);
}

TEST(RsaEnvelopeKeyTest, AnRsaKeyOfTheBlockSizeSealsForItsPrivateKey) {
  KeyPtr key(EVP_RSA_gen(2048), EVP_PKEY_free);
  ASSERT_TRUE(key);
  std::optional<RsaEnvelope> envelope = RsaEnvelope::fromPublicKeyPem(publicPem(key.get()));
  ASSERT_TRUE(envelope.has_value());
  // The sealed value is base64 text, so it is decoded before its length is checked against one
  // block.
  const std::string sealed = envelope->sealValue("A123456789");
  ASSERT_FALSE(sealed.empty());
  const std::vector<uint8_t> raw = base64DecodeAll(sealed);
  ASSERT_EQ(raw.size(), RsaEnvelope::kBlockSize);
  EXPECT_EQ(openValue(key.get(), std::string(raw.begin(), raw.end())), "A123456789");
}

TEST(RsaEnvelopeKeyTest, AnythingButAnRsaPublicKeyOfTheBlockSizeIsRefused) {
  KeyPtr small(EVP_RSA_gen(1024), EVP_PKEY_free);
  KeyPtr ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
  KeyPtr rsa(EVP_RSA_gen(2048), EVP_PKEY_free);
  ASSERT_TRUE(small && ec && rsa);
  std::string truncated = publicPem(rsa.get());
  // Cuts 30 characters of the base64 body just before the footer, so the BEGIN and END lines stay
  // but the key inside is incomplete.
  truncated.erase(truncated.find("-----END") - 30, 30);
  const struct {
    const char* what;
    std::string pem;
  } cases[] = {
      {"an RSA key of 1024 bits", publicPem(small.get())},
      {"an EC key", publicPem(ec.get())},
      {"a private key", privatePem(rsa.get())},
      {"a key cut short", truncated},
      {"no PEM at all", "not a key"},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    // Streaming `c.what` names the failing case, since all six run in one test.
    EXPECT_FALSE(RsaEnvelope::fromPublicKeyPem(c.pem).has_value()) << c.what;
  }
}

}  // namespace
}  // namespace valo
