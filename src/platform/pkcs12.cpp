#include "platform/pkcs12.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include "core/code_page.h"

namespace valo::platform {
namespace {

constexpr int kIterations = 2048;

bool isAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Each byte as the character of the same number, in UTF-8: OpenSSL widens the text's
// characters to UTF-16 units, so every byte becomes one unit.
std::string bytesAsLatin1Utf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

const char* passwordPointer(const std::optional<std::string>& form) {
  return form ? form->c_str() : nullptr;
}

}  // namespace

bool loadLegacyProvider() {
  // Loading one provider explicitly ends the implicit default; load it too. Both are
  // unloaded at exit, before OpenSSL's own clean-up (registered earlier, so run later),
  // which would otherwise leave the providers and their method caches behind.
  struct LoadedProviders {
    OSSL_PROVIDER* defaults = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ~LoadedProviders() {
      if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
      if (defaults != nullptr) OSSL_PROVIDER_unload(defaults);
    }
  };
  static const LoadedProviders providers;
  return providers.defaults != nullptr && providers.legacy != nullptr;
}

Pkcs12Ptr decodePkcs12(std::string_view der) {
  loadLegacyProvider();
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  return Pkcs12Ptr(d2i_PKCS12(nullptr, &cursor, static_cast<long>(der.size())));
}

std::vector<std::optional<std::string>> pfxPasswordForms(const std::string& password) {
  std::vector<std::optional<std::string>> forms;
  if (password.empty()) {
    forms.push_back(std::string());
    forms.push_back(std::nullopt);
    return forms;
  }
  forms.push_back(password);
  if (!isAscii(password)) {
    std::optional<std::string> big5 = utf8ToCodePage(password, "CP950");
    if (big5) forms.push_back(bytesAsLatin1Utf8(*big5));
  }
  return forms;
}

std::optional<std::optional<std::string>> findPfxPassword(PKCS12* pfx,
                                                          const std::string& password) {
  loadLegacyProvider();
  if (!PKCS12_mac_present(pfx)) {
    return password.empty() ? std::optional<std::string>() : std::optional<std::string>(password);
  }
  for (const std::optional<std::string>& form : pfxPasswordForms(password)) {
    if (PKCS12_verify_mac(pfx, passwordPointer(form), -1) == 1) return form;
  }
  // OpenSSL reports a MAC that does not match as a plain failure; name the reason, so a
  // message can tell a wrong password from a damaged file.
  ERR_raise(ERR_LIB_PKCS12, PKCS12_R_MAC_VERIFY_FAILURE);
  return std::nullopt;
}

std::optional<PfxContents> parsePfx(PKCS12* pfx, const std::string& password) {
  // PKCS12_parse verifies the MAC itself, as findPfxPassword would, and raises the same
  // reason when it does not match; the forms are searched first only when there is more
  // than one to try. Each verification costs as much as decrypting a bag.
  const std::vector<std::optional<std::string>> forms = pfxPasswordForms(password);
  std::optional<std::string> form = forms.front();
  if (forms.size() > 1) {
    const std::optional<std::optional<std::string>> found = findPfxPassword(pfx, password);
    if (!found) return std::nullopt;
    form = *found;
  } else {
    loadLegacyProvider();
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* others = nullptr;
  if (PKCS12_parse(pfx, passwordPointer(form), &key, &cert, &others) != 1) return std::nullopt;
  PfxContents contents{EvpPkeyPtr(key), X509Ptr(cert), X509StackPtr(others)};
  if (!contents.others) contents.others.reset(sk_X509_new_null());
  if (!contents.others) return std::nullopt;
  return contents;
}

Pkcs12Ptr createLegacyPfx(const std::string& password, const std::string& friendlyName,
                          EVP_PKEY* key, X509* certificate, STACK_OF(X509) * others) {
  if (!loadLegacyProvider()) return nullptr;
  // No MAC here (-1): it is added below with its algorithm named, not left to defaults.
  Pkcs12Ptr pfx(PKCS12_create(password.c_str(),
                              friendlyName.empty() ? nullptr : friendlyName.c_str(), key,
                              certificate, others, NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                              NID_pbe_WithSHA1And40BitRC2_CBC, kIterations, -1, 0));
  if (!pfx) return nullptr;
  if (PKCS12_set_mac(pfx.get(), password.c_str(), -1, nullptr, 0, kIterations, EVP_sha1()) != 1) {
    return nullptr;
  }
  return pfx;
}

std::string encodePkcs12(PKCS12* pfx) {
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(pfx, &der);
  if (length <= 0) return std::string();
  const std::unique_ptr<unsigned char, OpenSslFree> owned(der);
  return std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
}

std::unique_ptr<MemoryCertStore> importPfx(std::string_view der, const std::string& password,
                                           uint32_t flags) {
  const uint32_t keysOfUser = kCryptUserKeyset | kCryptExportable;
  if (flags != keysOfUser && flags != (keysOfUser | kPkcs12AllowOverwriteKey)) return nullptr;
  Pkcs12Ptr pfx = decodePkcs12(der);
  if (!pfx) return nullptr;
  std::optional<PfxContents> contents = parsePfx(pfx.get(), password);
  if (!contents) return nullptr;

  auto store = std::make_unique<MemoryCertStore>();
  auto add = [&store](X509* cert, EVP_PKEY* key) {
    StoredCert stored;
    stored.der = certificateDer(cert);
    int aliasLength = 0;
    const unsigned char* alias = X509_alias_get0(cert, &aliasLength);
    if (alias != nullptr && aliasLength > 0) {
      stored.friendlyName.assign(reinterpret_cast<const char*>(alias),
                                 static_cast<size_t>(aliasLength));
    }
    if (key != nullptr) stored.privateKeyPem = privateKeyToPem(key);
    return !stored.der.empty() && (key == nullptr || !stored.privateKeyPem.empty()) &&
           store->addNewer(stored) != AddOutcome::kFailed;
  };
  if (contents->certificate && !add(contents->certificate.get(), contents->key.get())) {
    return nullptr;
  }
  for (int i = 0; i < sk_X509_num(contents->others.get()); ++i) {
    if (!add(sk_X509_value(contents->others.get(), i), nullptr)) return nullptr;
  }
  return store;
}

PfxExportResult exportPfx(const std::vector<StoredCert>& certs, KeyContainers& keys,
                          const std::string& password, std::string& der) {
  size_t keyIndex = certs.size();
  for (size_t i = 0; i < certs.size(); ++i) {
    if (certs[i].hasKey()) {
      keyIndex = i;
      break;
    }
  }
  if (keyIndex == certs.size()) return PfxExportResult::kKeyUnreadable;
  const StoredCert& owner = certs[keyIndex];
  std::optional<std::string> pem = owner.privateKeyPem;
  if (pem->empty()) pem = keys.read(owner.keyProvider->container);
  EvpPkeyPtr key = pem ? privateKeyFromPem(*pem) : nullptr;
  if (!key) return PfxExportResult::kKeyUnreadable;

  X509Ptr cert = certificateFromDer(owner.der);
  X509StackPtr others(sk_X509_new_null());
  if (!cert || !others) return PfxExportResult::kFailed;
  for (size_t i = 0; i < certs.size(); ++i) {
    if (i == keyIndex) continue;
    X509Ptr other = certificateFromDer(certs[i].der);
    if (!other || sk_X509_push(others.get(), other.get()) == 0) return PfxExportResult::kFailed;
    other.release();  // owned by the stack now
  }
  Pkcs12Ptr pfx =
      createLegacyPfx(password, owner.friendlyName, key.get(), cert.get(), others.get());
  if (!pfx) return PfxExportResult::kFailed;
  der = encodePkcs12(pfx.get());
  return der.empty() ? PfxExportResult::kFailed : PfxExportResult::kOk;
}

}  // namespace valo::platform
