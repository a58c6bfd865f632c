/*
 * Reads and writes PKCS#12 (PFX) files with OpenSSL, so that certificates with their keys can be
 * imported into a memory store and stored ones exported. Reading runs decodePkcs12 and then
 * parsePfx. In parsePfx, findPfxPassword checks iteration counts and tries password forms until
 * the MAC verifies, readAllBags feeds every bag list to a BagReader that decrypts and collects
 * keys and certificates, and each key is then paired with the certificate of its public key.
 * Writing runs createLegacyPfxWithPairs (createLegacyPfx for one key) and then encodePkcs12.
 * Decoding, the password search and writing load the legacy provider first, through one
 * process-wide static.
 */
#include "platform/pkcs12.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include "core/code_page.h"

namespace valo::platform {
namespace {

// Used as the iteration count for the key encryption, the certificate encryption and the MAC of
// each PFX written here.
constexpr int kIterations = 2048;

// Frees the stack together with every bag in it, for use as a unique_ptr deleter.
void freeSafeBags(STACK_OF(PKCS12_SAFEBAG) * bags) {
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
}
void freePkcs7Stack(STACK_OF(PKCS7) * list) { sk_PKCS7_pop_free(list, PKCS7_free); }
using SafeBagStackPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG),
                                        OpenSslDeleter<STACK_OF(PKCS12_SAFEBAG), freeSafeBags>>;
using Pkcs7StackPtr =
    std::unique_ptr<STACK_OF(PKCS7), OpenSslDeleter<STACK_OF(PKCS7), freePkcs7Stack>>;
using Pkcs8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO,
                                     OpenSslDeleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

// A byte at 0x80 or above can only be part of a multi-byte UTF-8 sequence, so such a password gets
// an extra form.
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
      // This is the two-byte UTF-8 form of code point c. For example, byte 0xA4 gives 0xC2 0xA4,
      // which OpenSSL widens back to the single unit 0x00A4.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// nullopt gives a null pointer, the no-password form. An empty string gives a non-null pointer to
// an empty text, which is a different password.
const char* passwordPointer(const std::optional<std::string>& form) {
  return form ? form->c_str() : nullptr;
}

int passwordLength(const std::optional<std::string>& form) {
  return form ? static_cast<int>(form->size()) : 0;
}

bool countWithinLimit(const ASN1_INTEGER* count) {
  int64_t value = 1;  // an absent count is 1
  // A count that cannot be converted to int64, such as one wider than 64 bits, fails the check
  // rather than passing.
  if (count != nullptr && ASN1_INTEGER_get_int64(&value, count) != 1) return false;
  return value <= kMaxPfxIterations;
}

// Whether the key derivation of a password-based encryption stays within the limit. An
// algorithm whose parameters cannot be read is left to OpenSSL, which refuses it.
bool derivationWithinLimit(const X509_ALGOR* algorithm) {
  if (algorithm == nullptr || algorithm->parameter == nullptr) return true;
  // PBES2 nests the count two levels deep: its parameters name a key derivation function, and only
  // PBKDF2's parameters carry the count.
  if (OBJ_obj2nid(algorithm->algorithm) == NID_pbes2) {
    std::unique_ptr<PBE2PARAM, OpenSslDeleter<PBE2PARAM, PBE2PARAM_free>> pbes2(
        static_cast<PBE2PARAM*>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), algorithm->parameter)));
    if (!pbes2 || pbes2->keyfunc == nullptr || pbes2->keyfunc->parameter == nullptr ||
        OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2) {
      // A PBES2 scheme with another or unreadable key function is passed, leaving the decision to
      // OpenSSL.
      return true;
    }
    std::unique_ptr<PBKDF2PARAM, OpenSslDeleter<PBKDF2PARAM, PBKDF2PARAM_free>> kdf(
        static_cast<PBKDF2PARAM*>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
    return !kdf || countWithinLimit(kdf->iter);
  }
  // Any other algorithm is read as a PBE parameter sequence of salt and count.
  std::unique_ptr<PBEPARAM, OpenSslDeleter<PBEPARAM, PBEPARAM_free>> pbe(static_cast<PBEPARAM*>(
      ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter)));
  return !pbe || countWithinLimit(pbe->iter);
}

// A count above the limit is put on OpenSSL's error queue as a PKCS#12 decode error, the same code
// used for a missing encrypted safe.
void raiseTooManyIterations() { ERR_raise(ERR_LIB_PKCS12, PKCS12_R_DECODE_ERROR); }

// The keys and certificates of a list of bags (and of the lists nested in it), decrypting
// shrouded keys with `form` once their derivation has been checked.
class BagReader {
 public:
  // Only a reference to form is kept, so the optional must outlive the reader; parsePfx passes its
  // own local.
  explicit BagReader(const std::optional<std::string>& form) : form_(form) {}

  // Stops at the first bag that fails; keys and certs keep whatever was collected before it.
  bool read(const STACK_OF(PKCS12_SAFEBAG) * bags) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
      if (!readBag(sk_PKCS12_SAFEBAG_value(bags, i))) return false;
    }
    return true;
  }

  // Owned results in file order. Nested bag lists add to these same vectors, depth first.
  std::vector<EvpPkeyPtr> keys;
  std::vector<X509Ptr> certs;

 private:
  bool readBag(const PKCS12_SAFEBAG* bag) {
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
      case NID_keyBag:
        return addKey(PKCS12_SAFEBAG_get0_p8inf(bag));
      case NID_pkcs8ShroudedKeyBag: {
        const X509_ALGOR* algorithm = nullptr;
        X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
        // The derivation is checked before PKCS12_decrypt_skey, so an oversized count is refused
        // without running it.
        if (!derivationWithinLimit(algorithm)) {
          raiseTooManyIterations();
          return false;
        }
        Pkcs8InfoPtr info(PKCS12_decrypt_skey(bag, passwordPointer(form_), passwordLength(form_)));
        return info && addKey(info.get());
      }
      case NID_certBag:
        // Certificate bags of any type other than X.509 are skipped without failing.
        return PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate || addCert(bag);
      case NID_safeContentsBag:
        // A nested list recurses through read and adds to the same keys and certs.
        return read(PKCS12_SAFEBAG_get0_safes(bag));
      default:
        return true;  // other bags (CRLs, secrets) are not kept, as before
    }
  }

  bool addKey(const PKCS8_PRIV_KEY_INFO* info) {
    // A null info, such as from a key bag without PKCS#8 content, counts as a failure.
    EvpPkeyPtr key(info == nullptr ? nullptr : EVP_PKCS82PKEY(info));
    if (!key) return false;
    keys.push_back(std::move(key));
    return true;
  }

  bool addCert(const PKCS12_SAFEBAG* bag) {
    X509Ptr cert(PKCS12_SAFEBAG_get1_cert(bag));
    if (!cert) return false;
    // The bag's friendly name becomes the certificate's alias, which importPfx later reads back as
    // the stored friendly name. Length -1 makes OpenSSL measure the text.
    const std::unique_ptr<char, OpenSslFree> name(
        PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag)));
    if (name &&
        X509_alias_set1(cert.get(), reinterpret_cast<unsigned char*>(name.get()), -1) != 1) {
      return false;
    }
    // The local key id is copied only when it is an octet string; any other type is ignored rather
    // than failing.
    const ASN1_TYPE* keyId = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
    if (keyId != nullptr && keyId->type == V_ASN1_OCTET_STRING &&
        X509_keyid_set1(cert.get(), keyId->value.octet_string->data,
                        keyId->value.octet_string->length) != 1) {
      return false;
    }
    certs.push_back(std::move(cert));
    return true;
  }

  const std::optional<std::string>& form_;
};

// Reads every bag of the PFX with the password form (its MAC already verified).
bool readAllBags(PKCS12* pfx, const std::optional<std::string>& form, BagReader& reader) {
  // Each authenticated safe is a PKCS#7 item, either plain data or password-encrypted. Other
  // content types are skipped by the continue below.
  Pkcs7StackPtr safes(PKCS12_unpack_authsafes(pfx));
  if (!safes) return false;
  for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes.get(), i);
    STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
    const int type = OBJ_obj2nid(safe->type);
    if (type == NID_pkcs7_data) {
      bags = PKCS12_unpack_p7data(safe);
    } else if (type == NID_pkcs7_encrypted) {
      if (safe->d.encrypted == nullptr || safe->d.encrypted->enc_data == nullptr ||
          !derivationWithinLimit(safe->d.encrypted->enc_data->algorithm)) {
        raiseTooManyIterations();
        return false;
      }
      bags = PKCS12_unpack_p7encdata(safe, passwordPointer(form), passwordLength(form));
    } else {
      continue;
    }
    if (bags == nullptr) return false;
    // bags is owned here and freed whether or not reading succeeded, before the result is checked.
    const bool read = reader.read(bags);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    if (!read) return false;
  }
  return true;
}

bool belongsTo(X509* cert, EVP_PKEY* key) {
  const EVP_PKEY* certKey = X509_get0_pubkey(cert);
  // EVP_PKEY_eq returns 1 only on a match, so a comparison error counts as no match.
  return certKey != nullptr && EVP_PKEY_eq(certKey, key) == 1;
}

}  // namespace

bool pfxIterationsWithinLimit(PKCS12* pfx) {
  if (pfx == nullptr) return false;
  if (PKCS12_mac_present(pfx)) {
    const ASN1_INTEGER* macIterations = nullptr;
    // Only the MAC's count is read here; nothing is verified yet.
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &macIterations, pfx);
    if (!countWithinLimit(macIterations)) return false;
  }
  // Only encrypted safes can be checked before decryption. Shrouded key bags inside them are
  // checked later by BagReader, just before each key is decrypted. If the safes cannot be
  // unpacked, the loop runs zero times and true is returned, leaving the failure to readAllBags.
  Pkcs7StackPtr safes(PKCS12_unpack_authsafes(pfx));
  for (int i = 0; safes && i < sk_PKCS7_num(safes.get()); ++i) {
    const PKCS7* safe = sk_PKCS7_value(safes.get(), i);
    if (OBJ_obj2nid(safe->type) == NID_pkcs7_encrypted && safe->d.encrypted != nullptr &&
        safe->d.encrypted->enc_data != nullptr &&
        !derivationWithinLimit(safe->d.encrypted->enc_data->algorithm)) {
      return false;
    }
  }
  return true;
}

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
  // The function-local static loads both providers on the first call only, and C++ makes that
  // initialisation thread-safe. Later calls just report how those loads went, and a failed load is
  // not retried.
  static const LoadedProviders providers;
  return providers.defaults != nullptr && providers.legacy != nullptr;
}

Pkcs12Ptr decodePkcs12(std::string_view der) {
  loadLegacyProvider();
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  // Returns null when the bytes are not valid DER for a PFX.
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
  // An ASCII password has a single form, because its CP950 bytes would be the same text.
  if (!isAscii(password)) {
    std::optional<std::string> big5 = utf8ToCodePage(password, "CP950");
    // A password that CP950 cannot encode gets no second form.
    if (big5) forms.push_back(bytesAsLatin1Utf8(*big5));
  }
  return forms;
}

std::optional<std::optional<std::string>> findPfxPassword(PKCS12* pfx,
                                                          const std::string& password) {
  loadLegacyProvider();
  if (!pfxIterationsWithinLimit(pfx)) {
    raiseTooManyIterations();
    return std::nullopt;
  }
  // Without a MAC, a wrong password cannot be detected here. The password is returned as given,
  // with an empty one as no password (an empty optional inside the result).
  if (!PKCS12_mac_present(pfx)) {
    return password.empty() ? std::optional<std::string>() : std::optional<std::string>(password);
  }
  for (const std::optional<std::string>& form : pfxPasswordForms(password)) {
    // Length -1 makes OpenSSL measure the text, and a null pointer means no password.
    if (PKCS12_verify_mac(pfx, passwordPointer(form), -1) == 1) return form;
  }
  // OpenSSL reports a MAC that does not match as a plain failure; name the reason, so a
  // message can tell a wrong password from a damaged file.
  ERR_raise(ERR_LIB_PKCS12, PKCS12_R_MAC_VERIFY_FAILURE);
  return std::nullopt;
}

std::optional<PfxContents> parsePfx(PKCS12* pfx, const std::string& password) {
  // The MAC is verified once, with the first form that opens it (for a single form the
  // search is that one verification), and the limit checked before it.
  const std::optional<std::optional<std::string>> form = findPfxPassword(pfx, password);
  if (!form) return std::nullopt;
  BagReader reader(*form);
  if (!readAllBags(pfx, *form, reader)) return std::nullopt;

  PfxContents contents;
  contents.others.reset(sk_X509_new_null());
  if (!contents.others) return std::nullopt;
  // Each key with the first certificate of its public key. The PFX's key is the first key
  // that has a certificate, else the first key.
  std::vector<EvpPkeyPtr> keyOfCert(reader.certs.size());
  std::vector<EvpPkeyPtr> unpaired;
  std::optional<size_t> firstPaired;
  for (EvpPkeyPtr& key : reader.keys) {
    std::optional<size_t> owner;
    // Each certificate takes at most one key because taken slots are passed over. A second key
    // with the same public key goes to the next matching certificate, or else becomes unpaired.
    for (size_t i = 0; i < reader.certs.size() && !owner; ++i) {
      if (!keyOfCert[i] && belongsTo(reader.certs[i].get(), key.get())) owner = i;
    }
    if (!owner) {
      unpaired.push_back(std::move(key));
      continue;
    }
    keyOfCert[*owner] = std::move(key);
    // firstPaired is the certificate index of the first key, in file order, that found a
    // certificate. For example, keys K1 (no match) and K2 (matching cert 3) give firstPaired 3,
    // with K1 unpaired.
    if (!firstPaired) firstPaired = owner;
  }
  contents.unpairedKeys = static_cast<int>(unpaired.size());
  if (firstPaired) {
    contents.key = std::move(keyOfCert[*firstPaired]);
    // Moving the certificate out leaves its slot null, and the loop below relies on that to leave
    // it out of others.
    contents.certificate = std::move(reader.certs[*firstPaired]);
  } else if (!unpaired.empty()) {
    // With no paired key, the first unpaired key becomes the PFX's key, still counts in
    // unpairedKeys, and has no certificate.
    contents.key = std::move(unpaired.front());
  }
  for (size_t i = 0; i < reader.certs.size(); ++i) {
    if (!reader.certs[i]) continue;  // the key's certificate
    // The stack takes the pointer only when the push succeeds, so release comes after it. others
    // and otherKeys stay index-aligned.
    if (sk_X509_push(contents.others.get(), reader.certs[i].get()) == 0) return std::nullopt;
    reader.certs[i].release();
    contents.otherKeys.push_back(std::move(keyOfCert[i]));
  }
  return contents;
}

Pkcs12Ptr createLegacyPfx(const std::string& password, const std::string& friendlyName,
                          EVP_PKEY* key, X509* certificate, STACK_OF(X509) * others) {
  // Returns null without the legacy provider, which RC2 needs.
  if (!loadLegacyProvider()) return nullptr;
  // No MAC here (-1): it is added below with its algorithm named, not left to defaults.
  Pkcs12Ptr pfx(PKCS12_create(password.c_str(),
                              friendlyName.empty() ? nullptr : friendlyName.c_str(), key,
                              certificate, others, NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                              NID_pbe_WithSHA1And40BitRC2_CBC, kIterations, -1, 0));
  if (!pfx) return nullptr;
  // The MAC is SHA-1 over kIterations rounds; a null salt of length 0 makes OpenSSL generate one.
  if (PKCS12_set_mac(pfx.get(), password.c_str(), -1, nullptr, 0, kIterations, EVP_sha1()) != 1) {
    return nullptr;
  }
  return pfx;
}

namespace {

// The attributes PKCS12_create gives a key and its certificate: the SHA-1 digest of the
// certificate as local key id, and the friendly name.
bool addPairAttributes(PKCS12_SAFEBAG* bag, X509* cert, const std::string& friendlyName) {
  // id is sized for any digest, and SHA-1 fills 20 bytes of it.
  unsigned char id[EVP_MAX_MD_SIZE];
  unsigned int idLength = 0;
  // A null bag, from a failed PKCS12_add_cert or PKCS12_add_key, fails here, so callers can pass
  // the add's result directly.
  if (bag == nullptr || X509_digest(cert, EVP_sha1(), id, &idLength) != 1 ||
      PKCS12_add_localkeyid(bag, id, static_cast<int>(idLength)) != 1) {
    return false;
  }
  return friendlyName.empty() || PKCS12_add_friendlyname(bag, friendlyName.c_str(), -1) == 1;
}

}  // namespace

Pkcs12Ptr createLegacyPfxWithPairs(const std::string& password,
                                   const std::vector<PfxKeyPair>& pairs, STACK_OF(X509) * others) {
  if (pairs.empty()) return nullptr;
  // One key is the file PKCS12_create writes, byte for byte the same as before.
  if (pairs.size() == 1) {
    return createLegacyPfx(password, pairs[0].friendlyName, pairs[0].key, pairs[0].certificate,
                           others);
  }
  if (!loadLegacyProvider()) return nullptr;
  for (const PfxKeyPair& pair : pairs) {
    // Every key must match its certificate before anything is built; one mismatch returns null.
    if (X509_check_private_key(pair.certificate, pair.key) != 1) return nullptr;
  }
  STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
  STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
  STACK_OF(PKCS7)* safes = nullptr;
  // The stacks are made by the first add; owning them from here frees them on every path.
  SafeBagStackPtr certBagsOwner;
  SafeBagStackPtr keyBagsOwner;
  Pkcs7StackPtr safesOwner;
  bool built = true;
  for (const PfxKeyPair& pair : pairs) {
    // Once built is false, the && skips all later adds, so the loops go on without building
    // anything.
    built = built && addPairAttributes(PKCS12_add_cert(&certBags, pair.certificate),
                                       pair.certificate, pair.friendlyName);
    // release comes first because reset to the very same pointer would free the stack the owner
    // still points at.
    certBagsOwner.release();
    certBagsOwner.reset(certBags);
  }
  for (int i = 0; built && i < sk_X509_num(others); ++i) {
    built = PKCS12_add_cert(&certBags, sk_X509_value(others, i)) != nullptr;
    certBagsOwner.release();
    certBagsOwner.reset(certBags);
  }
  for (const PfxKeyPair& pair : pairs) {
    // Each key is shrouded separately with triple DES and the password. The certificate's SHA-1
    // digest, set as local key id on both bags, links the key to its certificate.
    built = built && addPairAttributes(
                         PKCS12_add_key(&keyBags, pair.key, 0, kIterations,
                                        NID_pbe_WithSHA1And3_Key_TripleDES_CBC, password.c_str()),
                         pair.certificate, pair.friendlyName);
    keyBagsOwner.release();
    keyBagsOwner.reset(keyBags);
  }
  // Certificate bags go into an RC2-encrypted safe. Key bags go into a plain data safe (nid -1)
  // because each is already encrypted.
  built = built && PKCS12_add_safe(&safes, certBags, NID_pbe_WithSHA1And40BitRC2_CBC, kIterations,
                                   password.c_str()) == 1;
  safesOwner.release();
  safesOwner.reset(safes);
  built = built && PKCS12_add_safe(&safes, keyBags, -1, 0, nullptr) == 1;
  safesOwner.release();
  safesOwner.reset(safes);
  // The owners free every stack built so far on this early return.
  if (!built) return nullptr;
  Pkcs12Ptr pfx(PKCS12_add_safes(safes, 0));
  if (!pfx ||
      PKCS12_set_mac(pfx.get(), password.c_str(), -1, nullptr, 0, kIterations, EVP_sha1()) != 1) {
    return nullptr;
  }
  return pfx;
}

std::string encodePkcs12(PKCS12* pfx) {
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(pfx, &der);
  if (length <= 0) return std::string();
  // i2d allocated der, and owned frees it with OPENSSL_free after it is copied.
  const std::unique_ptr<unsigned char, OpenSslFree> owned(der);
  return std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
}

std::unique_ptr<MemoryCertStore> importPfx(std::string_view der, const std::string& password,
                                           uint32_t flags) {
  const uint32_t keysOfUser = kCryptUserKeyset | kCryptExportable;
  // Only the two exact sets pass; any extra bit returns null.
  if (flags != keysOfUser && flags != (keysOfUser | kPkcs12AllowOverwriteKey)) return nullptr;
  Pkcs12Ptr pfx = decodePkcs12(der);
  if (!pfx) return nullptr;
  std::optional<PfxContents> contents = parsePfx(pfx.get(), password);
  if (!contents) return nullptr;

  auto store = std::make_unique<MemoryCertStore>();
  // Stores one certificate with its alias as friendly name and its key as PEM. A key that cannot
  // be converted fails the whole import rather than being dropped. Every addNewer outcome other
  // than kFailed counts as success.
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
  // A PFX holding only an unpaired key has no certificate here, so that key is not stored.
  if (contents->certificate && !add(contents->certificate.get(), contents->key.get())) {
    return nullptr;
  }
  for (int i = 0; i < sk_X509_num(contents->others.get()); ++i) {
    if (!add(sk_X509_value(contents->others.get(), i),
             contents->otherKeys[static_cast<size_t>(i)].get())) {
      return nullptr;
    }
  }
  return store;
}

PfxExportResult exportPfx(const std::vector<StoredCert>& certs, KeyContainers& keys,
                          const std::string& password, std::string& der) {
  // pairCerts and pairKeys own what pairs points to, keeping those raw pointers valid until the
  // PFX is built.
  std::vector<X509Ptr> pairCerts;
  std::vector<EvpPkeyPtr> pairKeys;
  std::vector<PfxKeyPair> pairs;
  X509StackPtr others(sk_X509_new_null());
  if (!others) return PfxExportResult::kFailed;
  for (const StoredCert& stored : certs) {
    X509Ptr cert = certificateFromDer(stored.der);
    if (!cert) return PfxExportResult::kFailed;
    if (!stored.hasKey()) {
      if (sk_X509_push(others.get(), cert.get()) == 0) return PfxExportResult::kFailed;
      cert.release();  // owned by the stack now
      continue;
    }
    std::optional<std::string> pem = stored.privateKeyPem;
    // An empty carried PEM means the key lives in a container and is read through keys.
    if (pem->empty()) pem = keys.read(stored.keyProvider->container);
    EvpPkeyPtr key = pem ? privateKeyFromPem(*pem) : nullptr;
    // One unreadable key stops the export, so no PFX without it is made.
    if (!key) return PfxExportResult::kKeyUnreadable;
    pairs.push_back(PfxKeyPair{key.get(), cert.get(), stored.friendlyName});
    pairKeys.push_back(std::move(key));
    pairCerts.push_back(std::move(cert));
  }
  if (pairs.empty()) return PfxExportResult::kKeyUnreadable;
  Pkcs12Ptr pfx = createLegacyPfxWithPairs(password, pairs, others.get());
  if (!pfx) return PfxExportResult::kFailed;
  // der is written only here, so every earlier failure leaves the caller's string untouched.
  der = encodePkcs12(pfx.get());
  return der.empty() ? PfxExportResult::kFailed : PfxExportResult::kOk;
}

}  // namespace valo::platform
