/*
 * Keeps a certificate store as files in one folder: per certificate a DER file and a properties
 * file named by its SHA-1 thumbprint. A lock file's exclusive lock serializes writers, and its
 * text counts changing adds. addNewer locks, and refreshCache reuses the shared Cache only when
 * that count and the set of DER files still match it. It then decides through the cache's
 * AddNewerIndex and writes the files before the cache. A replacement names its predecessor's
 * thumbprint, and load hides any certificate so named. FileCertStores gives every store of one
 * name the same Cache.
 */
#include "platform/linux/file_cert_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

#include "core/file_util.h"
#include "platform/linux/private_folder.h"

namespace valo::platform {
namespace {

constexpr const char* kDerSuffix = ".der";
constexpr const char* kPropsSuffix = ".props";
constexpr const char* kLockName = ".lock";

// Holds the exclusive lock of one store folder for as long as it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    // The lock file is created on first use with mode 0600. The lock belongs to this descriptor
    // and lasts until the destructor closes it.
    fd_ = ::open((folder + kPathSeparator + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    int rc;
    do {
      // flock waits until the lock is free. A signal interrupting the wait is retried, while any
      // other error leaves the lock not held.
      rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

  // The count of adds kept in the lock file (0 for a new one).
  unsigned long long generation() const {
    // At most 31 bytes are read, leaving room for the terminator. An empty file or failed read
    // gives 0, and strtoull stops at the newline.
    char text[32] = {};
    const ssize_t got = ::pread(fd_, text, sizeof text - 1, 0);
    return got > 0 ? std::strtoull(text, nullptr, 10) : 0;
  }
  // Truncating to the written length keeps the file exactly the new text when a shorter count
  // overwrites a longer one, as "9\n" over "10\n".
  void setGeneration(unsigned long long value) const {
    const std::string text = std::to_string(value) + "\n";
    // A count that cannot be written only costs the next add a fresh read of the folder,
    // as long as the old count is gone.
    if (::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      (void)::ftruncate(fd_, 0);
      return;
    }
    (void)::ftruncate(fd_, static_cast<off_t>(text.size()));
  }

 private:
  int fd_ = -1;
};

// Property values are single lines: backslash and line breaks are escaped.
std::string escapeValue(const std::string& value) {
  // Escaping keeps each value on one line so parseProps can split on line breaks. A backslash is
  // doubled so unescapeValue can tell it from an escape.
  std::string out;
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the end is kept as it is. An escape other than n or r yields the escaped
    // character itself, so a doubled backslash gives one.
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The replaces line appears only for a replacement and the provider lines only when there is a key
// provider; friendlyName is always written.
std::string propsText(const StoredCert& cert, unsigned long order, const std::string& replaces) {
  std::string text = "order=" + std::to_string(order) + "\n";
  if (!replaces.empty()) text += "replaces=" + replaces + "\n";
  text += "friendlyName=" + escapeValue(cert.friendlyName) + "\n";
  if (cert.keyProvider) {
    const KeyProviderInfo& info = *cert.keyProvider;
    text += "container=" + escapeValue(info.container) + "\n";
    text += "providerName=" + escapeValue(info.providerName) + "\n";
    text += "providerType=" + std::to_string(info.providerType) + "\n";
    text += "flags=" + std::to_string(info.flags) + "\n";
    text += "keySpec=" + std::to_string(info.keySpec) + "\n";
  }
  return text;
}

uint32_t toUint32(const std::string& text) {
  // Text that is not a number gives 0.
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

void parseProps(const std::string& text, StoredCert& cert, unsigned long& order,
                std::string& replaces) {
  KeyProviderInfo info;
  bool hasProvider = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The key ends at the first '=', so a value may contain '='. Lines without one and unknown
    // keys are ignored.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = unescapeValue(line.substr(equals + 1));
    if (key == "order") {
      order = std::strtoul(value.c_str(), nullptr, 10);
    } else if (key == "replaces") {
      replaces = value;
    } else if (key == "friendlyName") {
      cert.friendlyName = value;
    } else if (key == "container") {
      info.container = value;
      hasProvider = true;
    } else if (key == "providerName") {
      info.providerName = value;
    } else if (key == "providerType") {
      info.providerType = toUint32(value);
    } else if (key == "flags") {
      info.flags = toUint32(value);
    } else if (key == "keySpec") {
      info.keySpec = toUint32(value);
    }
  }
  // Only a container line creates the key provider; other provider fields without it are dropped.
  if (hasProvider) cert.keyProvider = info;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  // The name must be longer than the suffix, so a bare ".der" does not count.
  return text.size() > suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

FileCertStore::FileCertStore(std::string folder, KeyContainers* keys, Cache* cache)
    : folder_(std::move(folder)), keys_(keys), cache_(cache != nullptr ? cache : &ownCache_) {}

std::vector<FileCertStore::Entry> FileCertStore::load(std::vector<std::string>* hidden) {
  std::vector<Entry> entries;
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return entries;
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    // Dot files, the lock file among them, are skipped.
    if (name[0] != '.' && endsWith(name, kDerSuffix)) names.push_back(name);
  }
  ::closedir(dir);
  // Sorting by name fixes the order of entries with equal order values, since the later sort is
  // stable.
  std::sort(names.begin(), names.end());
  std::set<std::string> replaced;
  for (const std::string& name : names) {
    // Four is the length of ".der"; the stem is the thumbprint the files were saved under.
    const std::string stem = name.substr(0, name.size() - 4);
    std::optional<std::string> der = readFileBytes(folder_ + kPathSeparator + name);
    if (!der || der->empty()) continue;
    Entry entry;
    entry.cert.der = std::move(*der);
    entry.thumbprint = stem;
    // An entry without a readable properties file sorts after every ordered one.
    entry.order = std::numeric_limits<unsigned long>::max();
    if (std::optional<std::string> props =
            readFileBytes(folder_ + kPathSeparator + stem + kPropsSuffix)) {
      std::string replaces;
      parseProps(*props, entry.cert, entry.order, replaces);
      // A properties file naming its own thumbprint is ignored here, since such files were
      // overwritten in place.
      if (!replaces.empty() && replaces != stem) replaced.insert(replaces);
    }
    entries.push_back(std::move(entry));
  }
  // A replacement whose predecessor's files are still there (its removal was cut short)
  // stands alone: the store shows either the old certificate or the new one.
  std::erase_if(entries, [&](const Entry& entry) {
    const bool isReplaced = replaced.count(entry.thumbprint) != 0;
    if (isReplaced && hidden != nullptr) hidden->push_back(entry.thumbprint);
    return isReplaced;
  });
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
  return entries;
}

std::vector<StoredCert> FileCertStore::certificates() {
  std::vector<StoredCert> certs;
  // Reads the folder directly on each call, without the lock or the cache.
  for (Entry& entry : load()) certs.push_back(std::move(entry.cert));
  return certs;
}

bool FileCertStore::save(StoredCert& cert, unsigned long order, const std::string& replaces) {
  // The PEM is cleared whether or not it went into a container, so it is never written to the
  // folder. A store without key containers drops it, and a certificate that already has a provider
  // keeps that one.
  if (!cert.privateKeyPem.empty()) {
    if (keys_ != nullptr && !cert.keyProvider) {
      const std::string name = newKeyContainerName();
      // An empty name from a failed random draw is refused by create, as it is not of the
      // container form.
      if (!keys_->create(name, cert.privateKeyPem)) return false;
      // `cert` is changed in place, so callers pass a copy and keep the result in their cache.
      cert.keyProvider =
          KeyProviderInfo{name, kEnhancedProviderName, kProvRsaFull, 0, kAtKeyExchange};
    }
    cert.privateKeyPem.clear();
  }
  // The same DER always gives the same file names, so saving it again overwrites its files.
  const std::string stem = folder_ + kPathSeparator + sha1Thumbprint(cert.der);
  // The certificate file comes last: until it is in place the entry does not exist, so an
  // interrupted save never shows a certificate without its properties (its key link).
  return writeFileAtomically(stem + kPropsSuffix, propsText(cert, order, replaces), 0600) ==
             AtomicWriteResult::kOk &&
         writeFileAtomically(stem + kDerSuffix, cert.der, 0600) == AtomicWriteResult::kOk;
}

// Failures of unlink, a missing file included, are ignored.
void FileCertStore::remove(const std::string& thumbprint) {
  const std::string stem = folder_ + kPathSeparator + thumbprint;
  ::unlink((stem + kPropsSuffix).c_str());
  ::unlink((stem + kDerSuffix).c_str());
}

void FileCertStore::removeInterruptedSaves() {
  removeInterruptedWritesIn(folder_);
  // Properties whose certificate never arrived.
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> orphans;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name[0] == '.' || !endsWith(name, kPropsSuffix)) continue;
    const std::string stem = name.substr(0, name.size() - std::string(kPropsSuffix).size());
    // Because save writes the properties before the certificate, a properties file without a DER
    // file is what a save cut short leaves.
    if (::access((folder_ + kPathSeparator + stem + kDerSuffix).c_str(), F_OK) != 0) {
      orphans.push_back(name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : orphans) ::unlink((folder_ + kPathSeparator + name).c_str());
}

void FileCertStore::refreshCache(unsigned long long generation) {
  Cache& cache = *cache_;
  // Runs on every add, even when the cache is kept.
  removeInterruptedSaves();
  // The certificate files the folder holds, against those the cache knows: a change made
  // by a program that keeps no count shows here.
  std::vector<std::string> held;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (const dirent* item = ::readdir(dir)) {
      const std::string name = item->d_name;
      if (name[0] != '.' && endsWith(name, kDerSuffix))
        held.push_back(name.substr(0, name.size() - 4));
    }
    ::closedir(dir);
  }
  std::vector<std::string> known;
  for (const Entry& entry : cache.entries) known.push_back(entry.thumbprint);
  std::sort(held.begin(), held.end());
  std::sort(known.begin(), known.end());
  // The cache is kept only if it is still marked valid, the lock file's count equals the one it
  // was built at, and the sorted DER stems equal its thumbprints. A DER file copied in by hand
  // changes the set even with the count unchanged.
  if (cache.valid && cache.generation == generation && held == known) return;
  std::vector<std::string> replaced;
  // load leaves hidden predecessors out and lists them; they are deleted here because the
  // replacing entry is already on disk.
  cache.entries = load(&replaced);
  // Finish the replacements that were cut short before they could be forgotten.
  for (const std::string& thumbprint : replaced) remove(thumbprint);
  std::vector<StoredCert> certs;
  for (const Entry& entry : cache.entries) certs.push_back(entry.cert);
  // Positions follow the freshly loaded order, so the index matches the entries vector.
  cache.index.rebuild(certs);
  cache.generation = generation;
  cache.valid = true;
}

AddOutcome FileCertStore::addNewer(const StoredCert& cert) {
  // Creating the folder here lets a store of a new name take its first certificate.
  if (!ensurePrivateFolder(folder_)) return AddOutcome::kFailed;
  // One writer at a time, so that the decision and the files agree; readers need no lock.
  FolderLock lock(folder_);
  // Without the lock the add fails rather than write unguarded.
  if (!lock.held()) return AddOutcome::kFailed;
  const unsigned long long generation = lock.generation();
  refreshCache(generation);
  Cache& cache = *cache_;
  std::vector<Entry>& entries = cache.entries;
  const AddNewerDecision decision = cache.index.decide(
      [&entries](size_t i) -> const std::string& { return entries[i].cert.der; }, cert.der);
  // Until the files and the cache agree again, the cache is not to be trusted.
  cache.valid = false;
  bool changed = false;
  switch (decision.outcome) {
    case AddOutcome::kAdded: {
      // The new order is one past the largest real order, skipping the unordered maximum: orders
      // 0, 1 and 4 give 5, and an empty store gives 0.
      unsigned long order = 0;
      for (const Entry& entry : entries) {
        if (entry.order != std::numeric_limits<unsigned long>::max()) {
          order = std::max(order, entry.order + 1);
        }
      }
      StoredCert saved = cert;
      // An early kFailed return leaves the cache marked invalid, so the next add reloads the
      // folder.
      if (!save(saved, order, "")) return AddOutcome::kFailed;
      entries.push_back(Entry{std::move(saved), order, sha1Thumbprint(cert.der)});
      cache.index.put(entries.size() - 1, cert.der);
      changed = true;
      break;
    }
    case AddOutcome::kReplaced: {
      Entry& old = entries[decision.index];
      const std::string thumbprint = sha1Thumbprint(cert.der);
      // Equal thumbprints name the same files, which save overwrites, so there is no predecessor
      // to name or remove.
      const bool sameFile = old.thumbprint == thumbprint;
      // The replacement names its predecessor, which is hidden from then on, so a removal
      // cut short never shows both.
      StoredCert saved = cert;
      if (!save(saved, old.order, sameFile ? "" : old.thumbprint)) return AddOutcome::kFailed;
      // The old files go only after the new ones are complete. A crash in between leaves both, and
      // load then hides the old one through the replaces line.
      if (!sameFile) remove(old.thumbprint);
      // The entry keeps its order, so the replacement takes the old one's place.
      old = Entry{std::move(saved), old.order, thumbprint};
      cache.index.put(decision.index, cert.der);
      changed = true;
      break;
    }
    case AddOutcome::kKept: {
      Entry& kept = entries[decision.index];
      if (takesKeyOf(kept.cert, cert)) {
        StoredCert linked = kept.cert;
        linked.keyProvider = cert.keyProvider;
        linked.privateKeyPem = cert.privateKeyPem;
        linked.friendlyName = cert.friendlyName;
        // save moves the candidate's PEM into a new container, so the cached entry ends up with
        // the provider and no PEM.
        if (!save(linked, kept.order, "")) return AddOutcome::kFailed;
        kept.cert = std::move(linked);
        changed = true;
      }
      break;
    }
    case AddOutcome::kFailed:
      break;
  }
  // The count rises only when files changed, so other caches reload only then.
  cache.generation = changed ? generation + 1 : generation;
  if (changed) lock.setGeneration(cache.generation);
  cache.valid = true;
  return decision.outcome;
}

FileCertStores::FileCertStores(const std::string& stateRoot)
    : storesFolder_(stateRoot + kPathSeparator + "certstores"),
      keys_(stateRoot + kPathSeparator + "keys") {}

std::unique_ptr<CertStore> FileCertStores::openSystemStore(const std::string& name) {
  // Any other name gives null, as the interface requires.
  if (name != "MY" && name != "CA" && name != "ROOT") return nullptr;
  const std::string folder = storesFolder_ + kPathSeparator + name;
  if (!ensurePrivateFolder(folder)) return nullptr;
  // One cache per name is owned here and shared by every store opened under that name, so
  // FileCertStores must outlive them. Only MY gets the key containers, so CA and ROOT drop private
  // keys.
  std::unique_ptr<FileCertStore::Cache>& cache = caches_[name];
  if (!cache) cache = std::make_unique<FileCertStore::Cache>();
  return std::make_unique<FileCertStore>(folder, name == "MY" ? &keys_ : nullptr, cache.get());
}

}  // namespace valo::platform
