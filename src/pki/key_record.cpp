/*
 * Keeps the registry link between a generated RSA key's public half and the key container that
 * holds its private key. publicKeyBlob turns an OpenSSL RSA key into little-endian PUBLICKEYBLOB
 * bytes. writeKeyRecord stores those bytes with the provider values under a sub-key named after
 * the container. findKeyRecord later finds that container by comparing a newly built blob with
 * each stored PublicKey. Both sides must build the blob the same way, because the match is an
 * exact byte comparison.
 */
#include "pki/key_record.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/result_codes.h"
#include "platform/key_containers.h"

namespace valo {
namespace {

constexpr uint32_t kPublicKeyBlobType = 6;
constexpr uint32_t kCurBlobVersion = 2;
constexpr uint32_t kCalgRsaKeyx = 0x0000a400;
constexpr uint32_t kRsa1Magic = 0x31415352;  // "RSA1"

// Releases the BIGNUM copies that EVP_PKEY_get_bn_param allocates for the caller.
struct BignumFree {
  void operator()(BIGNUM* number) const { BN_free(number); }
};

// Writes the low `bytes` bytes, least significant first; e.g. 0x0000a400 with 4 bytes gives 00 a4
// 00 00.
void appendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string publicKeyBlob(EVP_PKEY* key) {
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return std::string();
  BIGNUM* modulus = nullptr;
  BIGNUM* exponent = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus) != 1) return std::string();
  // Ownership is taken straight after each fetch, so every early return below frees what was
  // fetched.
  std::unique_ptr<BIGNUM, BignumFree> ownedModulus(modulus);
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &exponent) != 1) return std::string();
  std::unique_ptr<BIGNUM, BignumFree> ownedExponent(exponent);
  const int bits = EVP_PKEY_get_bits(key);
  // The exponent must fit the 4-byte field, because BN_get_word's result is narrowed to uint32_t.
  if (bits <= 0 || BN_num_bits(exponent) > 32) return std::string();

  std::string blob;
  appendLittleEndian(blob, kPublicKeyBlobType, 1);
  appendLittleEndian(blob, kCurBlobVersion, 1);
  appendLittleEndian(blob, 0, 2);
  appendLittleEndian(blob, kCalgRsaKeyx, 4);
  appendLittleEndian(blob, kRsa1Magic, 4);
  appendLittleEndian(blob, static_cast<uint32_t>(bits), 4);
  appendLittleEndian(blob, static_cast<uint32_t>(BN_get_word(exponent)), 4);
  // The modulus is padded to whole bytes of the key's bit length; e.g. 2048 bits gives 256 bytes,
  // so leading zero bytes are kept and the length stays fixed.
  std::vector<unsigned char> bytes(static_cast<size_t>((bits + 7) / 8));
  if (BN_bn2lebinpad(modulus, bytes.data(), static_cast<int>(bytes.size())) < 0) {
    return std::string();
  }
  blob.append(bytes.begin(), bytes.end());
  return blob;
}

bool writeKeyRecord(platform::Registry& registry, const std::string& container,
                    const std::string& blob, const std::string& dateTime) {
  using platform::RegistryValue;
  // One write for the whole record: a record is never half there.
  return registry.setValues(
      platform::RegistryRoot::kCurrentUser, std::string(kKeyRecordRoot) + "\\" + container,
      {{"ProviderName", RegistryValue::String(platform::kEnhancedProviderName)},
       {"ProviderType", RegistryValue::Dword(platform::kProvRsaFull)},
       {"KeySpec", RegistryValue::Dword(platform::kAtKeyExchange)},
       {"PublicKey", RegistryValue::Binary(blob)},
       {"DateTime", RegistryValue::String(dateTime)}});
}

int findKeyRecord(platform::Registry& registry, const std::string& blob, KeyRecord& record) {
  using platform::RegistryRoot;
  using platform::RegistryValueType;
  const RegistryRoot user = RegistryRoot::kCurrentUser;
  // A missing root is reported apart from a scan with no match, which returns kUnknownError.
  if (!registry.keyExists(user, kKeyRecordRoot)) return 52901;
  for (const std::string& name : registry.subKeys(user, kKeyRecordRoot)) {
    const std::string key = std::string(kKeyRecordRoot) + "\\" + name;
    std::optional<platform::RegistryValue> publicKey = registry.queryValue(user, key, "PublicKey");
    // Sub-keys without a binary PublicKey, or with different bytes, are skipped rather than
    // treated as errors.
    if (!publicKey || publicKey->type != RegistryValueType::kBinary || publicKey->binary != blob) {
      continue;
    }
    if (auto provider = registry.queryValue(user, key, "ProviderName");
        provider && (provider->type == RegistryValueType::kString ||
                     provider->type == RegistryValueType::kExpandString)) {
      record.providerName = provider->text;
    }
    if (auto type = registry.queryValue(user, key, "ProviderType");
        type && type->type == RegistryValueType::kDword) {
      record.providerType = type->dword;
    }
    if (auto keyKind = registry.queryValue(user, key, "KeySpec");
        keyKind && keyKind->type == RegistryValueType::kDword) {
      record.keySpec = keyKind->dword;
    }
    record.flags = 0;
    record.container = name;
    return code::kSuccess;
  }
  return code::kUnknownError;
}

}  // namespace valo
