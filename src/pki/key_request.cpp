#include "pki/key_request.h"

#include <openssl/rsa.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "core/base64.h"
#include "core/code_page.h"
#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "pki/key_record.h"
#include "platform/file_helpers.h"

namespace valo {
namespace {

struct LocalTime {
  std::tm fields{};
  int milliseconds = 0;
};

LocalTime localTimeOf(std::chrono::system_clock::time_point now) {
  LocalTime local;
  const auto sinceEpoch = now.time_since_epoch();
  const time_t seconds =
      static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
  local.milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
  ::localtime_r(&seconds, &local.fields);
  return local;
}

EvpPkeyPtr generateRsaKey(int bits) {
  EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 ||
      EVP_PKEY_keygen(context.get(), &key) != 1) {
    return nullptr;
  }
  return EvpPkeyPtr(key);
}

// The DER request as Base64 on one line ("" when it cannot be encoded).
std::string requestText(X509_REQ* request) {
  unsigned char* der = nullptr;
  const int length = i2d_X509_REQ(request, &der);
  if (length <= 0) return std::string();
  const std::unique_ptr<unsigned char, OpenSslFree> owned(der);
  return base64Encode(der, static_cast<size_t>(length));
}

KeyRequest failure(int code) { return KeyRequest{code, std::string(), std::string()}; }

// Gives the request's signature AlgorithmIdentifier the sha1WithRSAEncryption OID with no
// parameters, the store generator's form, where OpenSSL writes a NULL. The signature
// covers the request information only, so it still verifies.
bool dropSignatureParameters(X509_REQ* request) {
  X509_ALGOR* algorithm = X509_ALGOR_new();
  if (algorithm == nullptr) return false;
  const bool set = X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_sha1WithRSAEncryption), V_ASN1_UNDEF,
                                   nullptr) == 1 &&
                   X509_REQ_set1_signature_algo(request, algorithm) == 1;
  X509_ALGOR_free(algorithm);
  return set;
}

}  // namespace

KeyRequest createCspKeyRequest(platform::Registry& registry, platform::Clock& clock,
                               platform::KeyContainers& keys, const std::string& value,
                               int keyBits) {
  const std::optional<std::string> utf16 = utf8ToCodePage(value, "UTF-16BE");
  X509NamePtr subject(X509_NAME_new());
  if (!utf16 || !subject ||
      X509_NAME_add_entry_by_NID(subject.get(), NID_countryName, V_ASN1_BMPSTRING,
                                 reinterpret_cast<const unsigned char*>(utf16->data()),
                                 static_cast<int>(utf16->size()), -1, 0) != 1) {
    return failure(code::kUnknownError);
  }
  // Without a name of the program's form there is no container to put the key in.
  const std::string container = platform::newKeyContainerName();
  if (container.empty()) return failure(52801);
  EvpPkeyPtr key = generateRsaKey(keyBits);
  if (!key) return failure(52803);
  if (!keys.create(container, privateKeyToPem(key.get()))) return failure(52801);

  X509ReqPtr request(X509_REQ_new());
  if (!request || X509_REQ_set_pubkey(request.get(), key.get()) != 1) return failure(52805);
  if (X509_REQ_set_version(request.get(), 0) != 1 ||
      X509_REQ_set_subject_name(request.get(), subject.get()) != 1 ||
      X509_REQ_sign(request.get(), key.get(), EVP_sha1()) <= 0 ||
      !dropSignatureParameters(request.get())) {
    return failure(52807);
  }
  KeyRequest result{code::kSuccess, requestText(request.get()), std::string()};
  if (result.request.empty()) return failure(52809);

  const LocalTime now = localTimeOf(clock.now());
  char dateTime[80];
  std::snprintf(dateTime, sizeof dateTime, "%04d/%02d/%02d %02d:%02d:%02d",
                now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday,
                now.fields.tm_hour, now.fields.tm_min, now.fields.tm_sec);
  // The request is made; a record that cannot be written only loses the key link later.
  writeKeyRecord(registry, container, publicKeyBlob(key.get()), dateTime);
  return result;
}

KeyRequest createRsaKeyRequest(const std::string& cn, int keyBits) {
  if (cn.empty()) return failure(52701);
  X509ReqPtr request(X509_REQ_new());
  if (!request) return failure(52705);
  EvpPkeyPtr key = generateRsaKey(keyBits);
  if (!key) return failure(52707);
  if (X509_REQ_set_pubkey(request.get(), key.get()) != 1) return failure(52709);

  KeyRequest result{code::kSuccess, std::string(), privateKeyToPem(key.get())};
  X509_NAME* subject = X509_REQ_get_subject_name(request.get());
  if (X509_REQ_set_version(request.get(), 0) != 1 ||
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                                 0) != 1 ||
      X509_REQ_sign(request.get(), key.get(), EVP_sha1()) <= 0) {
    return failure(52711);
  }
  result.request = requestText(request.get());
  if (result.request.empty() || result.privateKeyPem.empty()) return failure(code::kUnknownError);
  return result;
}

KeyRequest createP8KeyRequest(platform::Ui& ui, platform::Clock& clock, const std::string& cn,
                              int keyBits, const std::string& folder) {
  KeyRequest result = createRsaKeyRequest(cn, keyBits);
  if (result.code != code::kSuccess) return result;
  const LocalTime now = localTimeOf(clock.now());
  char name[96];
  std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d%03d.p8", now.fields.tm_year + 1900,
                now.fields.tm_mon + 1, now.fields.tm_mday, now.fields.tm_hour, now.fields.tm_min,
                now.fields.tm_sec, now.milliseconds);
  // Two keys made within the same millisecond must not share a file: the later one would
  // replace the earlier, whose certificate could then never be paired with its key.
  const std::string stem = folder + kPathSeparator + std::string(name, std::strlen(name) - 3);
  std::string path = stem + ".p8";
  // A folder that cannot be searched ends the loop: the write below then fails with the
  // helper's code and message.
  std::error_code error;
  for (int n = 1; std::filesystem::exists(path, error); ++n) {
    path = stem + "-" + std::to_string(n) + ".p8";
  }
  // A key that cannot be kept must not be sent for a certificate; the helper has said why.
  const int written = platform::writeFileWithFolders(ui, path, result.privateKeyPem, 0600);
  if (written != code::kSuccess) return KeyRequest{written, {}, {}};
  return result;
}

}  // namespace valo
