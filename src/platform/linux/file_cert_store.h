#ifndef VALO_PLATFORM_LINUX_FILE_CERT_STORE_H_
#define VALO_PLATFORM_LINUX_FILE_CERT_STORE_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/cert_store.h"
#include "platform/linux/file_key_containers.h"

namespace valo::platform {

// A system store kept in a folder (normally <state root>/certstores/<NAME>, mode 0700):
// each certificate as "<thumbprint>.der" with its properties in "<thumbprint>.props"
// beside it (position in the store, friendly name, key-provider information), both
// 0600 and written through temporary files renamed into place, the properties first: a
// certificate exists once its ".der" file does. A replacement's properties name the
// certificate it replaced, which is hidden while its files remain, so a process killed
// at any moment leaves the store with either the old or the new certificate. A
// certificate whose properties file is missing still counts, at the end of the order.
//
// Writers hold an advisory lock (flock on ".lock" in the folder) and, under it, remove
// what interrupted writes left (temporary files, properties without a certificate).
// Several processes may use one store at once.
//
// With `keys` set (the MY store), a certificate that arrives with a private key in
// memory gets a new key container of its own; an existing container is never reused or
// overwritten. Other stores drop such keys.
class FileCertStore : public CertStore {
 public:
  FileCertStore(std::string folder, KeyContainers* keys);

  std::vector<StoredCert> certificates() override;
  AddOutcome addNewer(const StoredCert& cert) override;

 private:
  struct Entry {
    StoredCert cert;
    unsigned long order = 0;
    std::string thumbprint;
  };
  // The certificates in order; `hidden`, when given, gets the thumbprints of replaced
  // certificates whose files are still there.
  std::vector<Entry> load(std::vector<std::string>* hidden = nullptr);
  // Writes the certificate's files; moves an in-memory key into a new container first.
  // `replaces` is the thumbprint of the certificate it takes the place of, or "".
  bool save(StoredCert cert, unsigned long order, const std::string& replaces);
  void remove(const std::string& thumbprint);
  // Only under the folder's lock.
  void removeInterruptedSaves();

  std::string folder_;
  KeyContainers* keys_;
};

// The system stores MY, CA and ROOT under <stateRoot>/certstores and the key containers
// under <stateRoot>/keys.
class FileCertStores : public CertStores {
 public:
  explicit FileCertStores(const std::string& stateRoot);

  std::unique_ptr<CertStore> openSystemStore(const std::string& name) override;
  KeyContainers& keyContainers() override { return keys_; }

 private:
  std::string storesFolder_;
  FileKeyContainers keys_;
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_LINUX_FILE_CERT_STORE_H_
