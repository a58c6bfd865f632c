#ifndef VALO_PLATFORM_CERT_STORE_H_
#define VALO_PLATFORM_CERT_STORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_containers.h"

namespace valo::platform {

// The key-provider property of a certificate: where its private key lives.
struct KeyProviderInfo {
  std::string container;
  std::string providerName;
  uint32_t providerType = 0;
  uint32_t flags = 0;
  uint32_t keySpec = 0;
  bool operator==(const KeyProviderInfo&) const = default;
};

// One certificate of a store with its properties.
struct StoredCert {
  std::string der;  // the DER encoding
  std::optional<KeyProviderInfo> keyProvider;
  std::string friendlyName;
  // A private key (PKCS#8 PEM) that came with the certificate out of a PFX. It lives only
  // in memory; a persistent store moves it into a new key container of its own and keeps
  // the key-provider property instead.
  std::string privateKeyPem;

  bool hasKey() const { return keyProvider.has_value() || !privateKeyPem.empty(); }
};

enum class AddOutcome { kAdded, kReplaced, kKept, kFailed };

// A certificate store. Adding uses the add-newer disposition: a certificate with the
// same issuer and serial number as one in the store replaces it only when its notBefore
// is later (the replacement takes the old one's place in the order); otherwise the store
// keeps its certificate, and when that one has no key but the candidate brings one, the
// candidate's key and friendly name are attached to it.
class CertStore {
 public:
  virtual ~CertStore() = default;

  // Every certificate, in the order of addition.
  virtual std::vector<StoredCert> certificates() = 0;

  // kFailed when the DER is not a certificate or the store cannot be written.
  virtual AddOutcome addNewer(const StoredCert& cert) = 0;
};

// How add-newer treats a candidate against the certificates of a store.
struct AddNewerDecision {
  AddOutcome outcome = AddOutcome::kFailed;
  size_t index = 0;  // kReplaced, kKept: the certificate of the same issuer and serial
};

// The certificates of a store by serial number, so that add-newer looks at the few of the
// candidate's serial rather than at every one: adding n certificates costs time in
// proportion to n, not to n squared (a PKCS#7 of hundreds of CA certificates).
class AddNewerIndex {
 public:
  // Forgets everything and indexes `certs` at their positions.
  void rebuild(const std::vector<StoredCert>& certs);
  // The certificate at `position` now has the DER `der` (added at the end, or replaced).
  void put(size_t position, const std::string& der);
  // As decideAddNewer over the certificates indexed; `derAt` gives the DER of the
  // certificate at a position.
  AddNewerDecision decide(const std::function<const std::string&(size_t)>& derAt,
                          const std::string& candidateDer) const;

 private:
  std::map<std::string, std::vector<size_t>> bySerial_;  // positions in ascending order
  std::map<size_t, std::string> serialAt_;
};

// A store that lives in memory only and saves nothing.
class MemoryCertStore : public CertStore {
 public:
  std::vector<StoredCert> certificates() override { return certs_; }
  AddOutcome addNewer(const StoredCert& cert) override;

 private:
  std::vector<StoredCert> certs_;
  AddNewerIndex index_;
};

// The current user's system stores ("MY", "CA", "ROOT") and key containers.
class CertStores {
 public:
  virtual ~CertStores() = default;
  // The store of that name, or null when it cannot be opened (an unknown name included).
  virtual std::unique_ptr<CertStore> openSystemStore(const std::string& name) = 0;
  virtual KeyContainers& keyContainers() = 0;
};

// How add-newer treats the candidate against `existing` (every certificate looked at).
AddNewerDecision decideAddNewer(const std::vector<StoredCert>& existing,
                                const std::string& candidateDer);

// Whether a kept certificate takes the candidate's key (see CertStore).
bool takesKeyOf(const StoredCert& kept, const StoredCert& candidate);

// The SHA-1 digest of the DER, as 40 upper-case hexadecimal digits ("" for no bytes).
std::string sha1Thumbprint(const std::string& der);

}  // namespace valo::platform

#endif  // VALO_PLATFORM_CERT_STORE_H_
