#ifndef VALO_PLATFORM_LINUX_FILE_CERT_STORE_H_
#define VALO_PLATFORM_LINUX_FILE_CERT_STORE_H_

#include <map>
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
  struct Entry {
    StoredCert cert;
    unsigned long order = 0;
    std::string thumbprint;
  };
  // What this process knows of the folder between its adds: the certificates as its last
  // add left them, indexed, and the count of adds it was made at. Every add bumps the
  // count kept in the lock file, and the certificate files the folder lists must be the
  // ones known, so the knowledge is used only while no one else has written; an add then
  // reads the folder's names but no certificate, instead of every certificate.
  struct Cache {
    bool valid = false;
    unsigned long long generation = 0;
    std::vector<Entry> entries;
    AddNewerIndex index;
  };

  // `cache`, when given, is shared by the stores opened on the same folder (it must
  // outlive this store); otherwise the store keeps its own.
  FileCertStore(std::string folder, KeyContainers* keys, Cache* cache = nullptr);

  std::vector<StoredCert> certificates() override;
  AddOutcome addNewer(const StoredCert& cert) override;

 private:
  // The certificates in order; `hidden`, when given, gets the thumbprints of replaced
  // certificates whose files are still there.
  std::vector<Entry> load(std::vector<std::string>* hidden = nullptr);
  // Writes the certificate's files; moves an in-memory key into a new container first
  // (`cert` is left as stored: its key link set, no key in memory). `replaces` is the
  // thumbprint of the certificate it takes the place of, or "".
  bool save(StoredCert& cert, unsigned long order, const std::string& replaces);
  // Makes the cache hold the folder's certificates; only under the folder's lock.
  void refreshCache(unsigned long long generation);
  void remove(const std::string& thumbprint);
  // Only under the folder's lock.
  void removeInterruptedSaves();

  std::string folder_;
  KeyContainers* keys_;
  Cache ownCache_;
  Cache* cache_;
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
  std::map<std::string, std::unique_ptr<FileCertStore::Cache>> caches_;
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_LINUX_FILE_CERT_STORE_H_
