#ifndef VALO_PLATFORM_PKCS12_H_
#define VALO_PLATFORM_PKCS12_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/openssl_ptr.h"
#include "platform/cert_store.h"

namespace valo::platform {

// Loads OpenSSL's legacy provider next to the default one (once per process), so RC2
// and the other algorithms of older PFX files can be written and read. False when the
// legacy provider is not available.
bool loadLegacyProvider();

// A PFX decoded from DER bytes (the legacy provider loaded first), or null.
Pkcs12Ptr decodePkcs12(std::string_view der);

// The password texts to hand OpenSSL for a PFX, in the order they are tried. OpenSSL
// turns a text into the UTF-16 password of the file. An empty password is tried as the
// empty text (two zero bytes, RFC 7292) and as no password (what some writers use); a
// non-ASCII password also in the Windows program's older form: its CP950 bytes, each
// taken as one UTF-16 unit. nullopt stands for no password.
std::vector<std::optional<std::string>> pfxPasswordForms(const std::string& password);

// The first form of `password` whose MAC verifies, or nullopt when none does (a PFX
// without a MAC takes the password as given).
std::optional<std::optional<std::string>> findPfxPassword(PKCS12* pfx, const std::string& password);

// The highest iteration count of a PFX's MAC or of a key derivation that is worked on. Real
// files use 1 to 600,000 (2048 is the usual, 10,000 and 600,000 are the highest common
// choices); one derivation of 10,000,000 iterations takes about a second here, so a file
// past the limit can only be made to keep the program busy, never to protect a key better.
inline constexpr long kMaxPfxIterations = 10'000'000;

// Whether every iteration count that can be read before deriving anything (the MAC's and
// the outer encryption's) is within kMaxPfxIterations.
bool pfxIterationsWithinLimit(PKCS12* pfx);

// The keys and certificates of a PFX: the first key with its certificate, and the other
// certificates in the order of the file, each with its key when the file holds one.
struct PfxContents {
  EvpPkeyPtr key;       // may be null
  X509Ptr certificate;  // the key's certificate (or null)
  X509StackPtr others;  // never null after a successful parse
  // One entry per certificate of `others`: its private key, or null.
  std::vector<EvpPkeyPtr> otherKeys;
  // Keys the file holds that belong to none of its certificates.
  int unpairedKeys = 0;
};

// Verifies the MAC with the password (in its forms) and decrypts the bags; every key is
// paired with the certificate of its public key. nullopt also when an iteration count is
// above kMaxPfxIterations (checked before each derivation).
std::optional<PfxContents> parsePfx(PKCS12* pfx, const std::string& password);

// Builds a PFX in the one format the program writes, which every peer reads: key bag
// pbeWithSHA1And3-KeyTripleDES-CBC, certificate bag pbeWithSHA1And40BitRC2-CBC, 2048
// iterations, SHA-1 MAC with 2048 iterations; friendly name and local key id on the key
// and certificate bags. Null when it cannot be made, also when the key does not belong to
// the certificate.
Pkcs12Ptr createLegacyPfx(const std::string& password, const std::string& friendlyName,
                          EVP_PKEY* key, X509* certificate, STACK_OF(X509) * others);

// One key of a PFX to write, with its certificate and friendly name.
struct PfxKeyPair {
  EVP_PKEY* key;
  X509* certificate;
  std::string friendlyName;
};

// As createLegacyPfx, for any number of keys (at least one), each with its certificate.
Pkcs12Ptr createLegacyPfxWithPairs(const std::string& password,
                                   const std::vector<PfxKeyPair>& pairs, STACK_OF(X509) * others);

// The DER encoding of a PFX ("" when it cannot be encoded).
std::string encodePkcs12(PKCS12* pfx);

// The flag sets of a PFX import: keys of the current user, exportable, with or without
// leave to overwrite a key (which is never done here: every key gets a new container).
inline constexpr uint32_t kCryptExportable = 0x00000001;
inline constexpr uint32_t kCryptUserKeyset = 0x00001000;
inline constexpr uint32_t kPkcs12AllowOverwriteKey = 0x00004000;

// Imports a PFX into a new memory store: the key's certificate first, carrying its key in
// memory and the PFX's friendly name, then the other certificates, each carrying its own
// key when the file holds one. Null when the bytes
// are not a PFX, the password does not open it, or `flags` is neither of the two sets.
// Adding the certificates to MY gives each key a container of its own.
std::unique_ptr<MemoryCertStore> importPfx(std::string_view der, const std::string& password,
                                           uint32_t flags);

enum class PfxExportResult { kOk, kKeyUnreadable, kFailed };

// Exports certificates as a PFX, each certificate that has a key (in its container, or
// carried in memory) with that key (createLegacyPfxWithPairs); the others go in as
// certificates. kKeyUnreadable when no certificate has a key, or when one of the keys
// cannot be read, so a PFX that drops a key is never made; kFailed when the PFX cannot
// be built.
PfxExportResult exportPfx(const std::vector<StoredCert>& certs, KeyContainers& keys,
                          const std::string& password, std::string& der);

}  // namespace valo::platform

#endif  // VALO_PLATFORM_PKCS12_H_
