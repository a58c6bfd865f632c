/*
 * Keeps each registry root as one text hive file and caches the parsed hive per root, tagged with
 * the identity stamp of the file it came from. Reads go through load, which opens the file and
 * parses it again only when its stamp differs from the cached one. Writes go through update: it
 * takes the hive's flock, reloads, lets a lambda edit the cached hive in place and report whether
 * anything changed, then writes the whole hive and records the new file's stamp. Every public
 * operation except hivePath first runs seedOnFirstUse.
 */
#include "platform/linux/file_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/file_util.h"
#include "platform/linux/reg_file_syntax.h"

namespace valo::platform {
namespace {

// splitKeyPath cuts this key path at its backslashes to find where the Desktop value is seeded.
constexpr const char* kUserShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Any root other than kCurrentUser maps to HKEY_LOCAL_MACHINE; the name serves as the hive file's
// base name and as the name of the parsed hive.
const char* rootName(RegistryRoot root) {
  return root == RegistryRoot::kCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Owns an open file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The source is left at -1 so only one object closes the descriptor; this is what lets lockHive
  // hand back a held lock by value.
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// mkdir accepts EEXIST, and the stat that follows confirms a directory is there, so a plain file
// with the folder's name fails; an existing folder keeps its mode.
bool ensureFolder(const std::string& folder) {
  createParentFolders(folder);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Holds the exclusive lock of one hive for as long as it lives.
FileDescriptor lockHive(const std::string& hivePath) {
  const std::string lockPath = hivePath + ".lock";
  // The lock is on a separate file rather than on the hive, because each write renames a new hive
  // file into place, and a lock on the old inode would not exclude a writer that opened the new
  // one.
  FileDescriptor fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return FileDescriptor(-1);
  int rc;
  // The wait is retried when a signal interrupts it; any other error gives an invalid descriptor,
  // which update treats as failure.
  do {
    rc = ::flock(fd.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return FileDescriptor(-1);
  return fd;
}

// The whole content behind `fd`, or nullopt on a read error.
std::optional<std::string> readAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried; a read of 0 bytes ends the loop, so an empty file gives an
    // empty string, not nullopt.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return text;
    text.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

std::optional<FileRegistry::FileStamp> FileRegistry::stampOf(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  // Seconds and nanoseconds become one count: 12 s and 500 ns give 12000000500.
  stamp.modifiedNs =
      static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  return stamp;
}

FileRegistry::FileRegistry(std::string folder, std::string desktopFolderName)
    : folder_(std::move(folder)), desktopFolderName_(std::move(desktopFolderName)) {}

std::string FileRegistry::hivePath(RegistryRoot root) const {
  return folder_ + "/" + rootName(root) + ".reg";
}

RegistryHive* FileRegistry::load(RegistryRoot root) {
  // The array has one slot per root, indexed by the enum's integer value.
  std::optional<CachedHive>& cached = cache_[static_cast<int>(root)];
  const std::string path = hivePath(root);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // Any cached hive is dropped first; a missing file gives an empty hive with a default stamp
  // (exists false), which never equals the stamp of a file created later.
  if (!fd.valid()) {
    cached.reset();
    // Other open errors return null, so reads answer absent and update fails instead of writing
    // over a file it could not read.
    if (errno != ENOENT) return nullptr;
    cached.emplace(CachedHive{FileStamp{}, RegistryHive(rootName(root))});
    return &cached->hive;
  }
  // The stamp of the file that is open, so a replacement after this point is seen next time.
  std::optional<FileStamp> stamp = stampOf(fd.get());
  if (!stamp) {
    cached.reset();
    return nullptr;
  }
  // Same device, inode, size and modification time: the parsed hive is reused and the file is not
  // read.
  if (cached && cached->stamp == *stamp) return &cached->hive;
  // Reset before reading, so a failed read leaves no stale hive behind.
  cached.reset();
  std::optional<std::string> text = readAll(fd.get());
  if (!text) return nullptr;
  cached.emplace(CachedHive{*stamp, RegistryHive::parse(rootName(root), *text)});
  return &cached->hive;
}

bool FileRegistry::store(RegistryRoot root, const RegistryHive& hive) {
  // The writer syncs the file and the folder, so a hive written is a hive kept.
  return writeFileAtomically(hivePath(root), hive.serialize(), 0600) == AtomicWriteResult::kOk;
}

template <typename ChangeFunction>
bool FileRegistry::update(RegistryRoot root, ChangeFunction change) {
  // The folder must exist before lockHive, since the lock file lives in it.
  if (!ensureFolder(folder_)) return false;
  const std::string path = hivePath(root);
  FileDescriptor lock = lockHive(path);
  if (!lock.valid()) return false;
  // Loading under the lock means the change sees the latest file, and other writers wait until
  // this write is renamed into place.
  RegistryHive* hive = load(root);
  if (hive == nullptr) return false;
  // Taken after load, because load may reset or emplace the slot; hive points into it.
  std::optional<CachedHive>& cached = cache_[static_cast<int>(root)];
  switch (change(*hive)) {
    case Change::kNone:
      return true;
    case Change::kFailed:
      cached.reset();  // the change may have begun; the file holds the truth
      return false;
    case Change::kChanged:
      break;
  }
  // Cleanup runs only under the lock and only when a write follows, so calls that change nothing
  // leave the folder untouched.
  removeInterruptedWrites(path);
  // The cached hive already holds the edit that was not stored, so it is dropped and the next load
  // reads the file again.
  if (!store(root, *hive)) {
    cached.reset();
    return false;
  }
  // What was written is what the cache holds; remember the new file's stamp.
  FileDescriptor written(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::optional<FileStamp> stamp = written.valid() ? stampOf(written.get()) : std::nullopt;
  if (stamp) {
    // cached is engaged here because load returns non-null only after emplacing it.
    cached->stamp = *stamp;
  } else {
    cached.reset();
  }
  return true;
}

void FileRegistry::seedOnFirstUse(RegistryRoot root) {
  // Seeding is tried only for the current user, at most once per object even when the write fails,
  // and never with an empty desktop name.
  if (root != RegistryRoot::kCurrentUser || seedAttempted_ || desktopFolderName_.empty()) return;
  seedAttempted_ = true;
  const std::vector<std::string> path = *splitKeyPath(kUserShellFoldersKey);
  const RegistryValue desktop = RegistryValue::ExpandString("%USERPROFILE%\\" + desktopFolderName_);
  update(root, [&](RegistryHive& hive) {
    bool created = false;
    RegistryHive::Key& key = hive.create(path, created);
    // An existing Desktop value is kept whatever it holds, and kNone means no write.
    if (RegistryHive::findValue(key, "Desktop") != nullptr) return Change::kNone;
    RegistryHive::setValue(key, "Desktop", desktop);
    return Change::kChanged;
  });
}

bool FileRegistry::keyExists(RegistryRoot root, const std::string& key) {
  seedOnFirstUse(root);
  std::optional<std::vector<std::string>> path = splitKeyPath(key);
  if (!path) return false;
  const RegistryHive* hive = load(root);
  return hive != nullptr && hive->find(*path) != nullptr;
}

bool FileRegistry::createKey(RegistryRoot root, const std::string& key) {
  seedOnFirstUse(root);
  std::optional<std::vector<std::string>> path = splitKeyPath(key);
  if (!path) return false;
  return update(root, [&](RegistryHive& hive) {
    bool created = false;
    hive.create(*path, created);
    // Creating a key that already exists succeeds without a write.
    return created ? Change::kChanged : Change::kNone;
  });
}

std::optional<RegistryValue> FileRegistry::queryValue(RegistryRoot root, const std::string& key,
                                                      const std::string& name) {
  seedOnFirstUse(root);
  std::optional<std::vector<std::string>> path = splitKeyPath(key);
  if (!path) return std::nullopt;
  const RegistryHive* hive = load(root);
  if (hive == nullptr) return std::nullopt;
  const RegistryHive::Key* found = hive->find(*path);
  if (found == nullptr) return std::nullopt;
  const RegistryValue* value = RegistryHive::findValue(*found, name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

bool FileRegistry::setValue(RegistryRoot root, const std::string& key, const std::string& name,
                            const RegistryValue& value) {
  seedOnFirstUse(root);
  std::optional<std::vector<std::string>> path = splitKeyPath(key);
  // Names are checked before the lock is taken, so a rejected name never touches the folder.
  if (!path || !isStorableName(name)) return false;
  return update(root, [&](RegistryHive& hive) {
    bool created = false;
    RegistryHive::Key& target = hive.create(*path, created);
    const bool changed = RegistryHive::setValue(target, name, value);
    // A newly created key is written even when setValue reports no change.
    return created || changed ? Change::kChanged : Change::kNone;
  });
}

bool FileRegistry::setValues(RegistryRoot root, const std::string& key, const NamedValues& values) {
  seedOnFirstUse(root);
  std::optional<std::vector<std::string>> path = splitKeyPath(key);
  if (!path) return false;
  for (const auto& named : values) {
    // One unstorable name rejects the whole batch before anything is set.
    if (!isStorableName(named.first)) return false;
  }
  return update(root, [&](RegistryHive& hive) {
    bool changed = false;
    // changed starts as "key created" and gathers each setValue result; setValue sits left of ||
    // so that it runs for every value even once changed is true.
    RegistryHive::Key& target = hive.create(*path, changed);
    for (const auto& [name, value] : values) {
      changed = RegistryHive::setValue(target, name, value) || changed;
    }
    return changed ? Change::kChanged : Change::kNone;
  });
}

std::vector<std::string> FileRegistry::subKeys(RegistryRoot root, const std::string& key) {
  seedOnFirstUse(root);
  std::vector<std::string> names;
  std::optional<std::vector<std::string>> path = splitKeyPath(key);
  if (!path) return names;
  const RegistryHive* hive = load(root);
  if (hive == nullptr) return names;
  const RegistryHive::Key* found = hive->find(*path);
  if (found == nullptr) return names;
  // Names come in the key's stored order; a missing key and an unreadable hive both give an empty
  // list.
  for (const RegistryHive::Key& child : found->subKeys) names.push_back(child.name);
  return names;
}

bool FileRegistry::deleteValue(RegistryRoot root, const std::string& key, const std::string& name) {
  seedOnFirstUse(root);
  std::optional<std::vector<std::string>> path = splitKeyPath(key);
  if (!path) return false;
  return update(root, [&](RegistryHive& hive) {
    RegistryHive::Key* target = hive.find(*path);
    // A missing key or value gives kFailed: the call returns false and drops the cache without
    // writing.
    if (target == nullptr || !RegistryHive::eraseValue(*target, name)) return Change::kFailed;
    return Change::kChanged;
  });
}

bool FileRegistry::deleteKey(RegistryRoot root, const std::string& key) {
  seedOnFirstUse(root);
  std::optional<std::vector<std::string>> path = splitKeyPath(key);
  if (!path) return false;
  return update(root, [&](RegistryHive& hive) {
    // Removing a key that does not exist fails the same way, without a write.
    return hive.remove(*path) ? Change::kChanged : Change::kFailed;
  });
}

}  // namespace valo::platform
