/*
 * Guards a state root folder. It checks the ownership and mode of the root and its subfolders,
 * takes a per-root lock that is shared within the process, locks single files for writing and
 * clears the temp folder. StateRootLock::acquire takes the file lock only for the first holder of
 * a root. Further holders are counted in the process-wide heldLocks map, and release undoes one
 * count and drops the entry at zero. A StateRootLock carries the root string as its map key.
 */
#include "platform/state_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "core/file_lock.h"
#include "core/file_util.h"
#include "platform/cert_store.h"
#include "platform/linux/private_folder.h"

namespace valo::platform {
namespace {

std::string octalMode(mode_t mode) {
  char text[8];
  // Keeps only the permission and special bits, e.g. a folder of mode 040775 shows as 0775.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The file every VALO working in `stateRoot` locks.
std::string lockFileOf(const std::string& stateRoot) {
  return stateRoot + kPathSeparator + ".lock";
}

// The locks this process holds, by state root, with the number of holders of each.
struct HeldLock {
  FileLock lock;
  // Counts the StateRootLock objects of this process for the root; the entry and its FileLock go
  // when the count reaches zero.
  int holders = 0;
};
std::map<std::string, HeldLock>& heldLocks() {
  static std::map<std::string, HeldLock> locks;
  return locks;
}

}  // namespace

std::vector<std::string> stateRootFolders(const std::string& stateRoot) {
  // The root comes first, so a problem with it is reported before any problem with a subfolder.
  std::vector<std::string> folders = {stateRoot};
  for (const char* name : {"registry", "keys", "certstores", "tmp", "locks"}) {
    folders.push_back(stateRoot + kPathSeparator + name);
  }
  return folders;
}

std::optional<std::string> unsafeFolderProblem(const std::vector<std::string>& folders) {
  // The first folder owned by another user, or writable by group or others, ends the search with a
  // message that names the repairing command.
  for (const std::string& folder : folders) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) continue;  // made private when it is created
    if (info.st_uid != ::geteuid()) {
      return folder + " belongs to another user (uid " + std::to_string(info.st_uid) +
             "), who could change your certificates and settings. Move it away, or make it "
             "yours: chown -R " +
             std::to_string(::geteuid()) + " '" + folder + "'";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return folder + " can be written by other users (mode " + octalMode(info.st_mode) +
             "), who could change your certificates and settings. Make it yours alone: "
             "chmod go-w '" +
             folder + "'";
    }
  }
  return std::nullopt;
}

std::optional<StateRootLock> StateRootLock::acquire(const std::string& stateRoot,
                                                    std::chrono::milliseconds patience) {
  std::map<std::string, HeldLock>& locks = heldLocks();
  auto held = locks.find(stateRoot);
  if (held == locks.end()) {
    // Only the first holder creates the folder and waits up to `patience` for the file lock; later
    // holders share that lock.
    if (!ensurePrivateFolder(stateRoot)) return std::nullopt;
    std::optional<FileLock> lock = FileLock::acquireWithin(lockFileOf(stateRoot), patience);
    if (!lock) return std::nullopt;
    held = locks.emplace(stateRoot, HeldLock{std::move(*lock), 0}).first;
  }
  ++held->second.holders;
  return StateRootLock(stateRoot);
}

std::optional<StateRootLock> lockStateRootForWork(const std::string& stateRoot) {
  return StateRootLock::acquire(stateRoot, kStateRootPatience);
}

std::optional<std::string> stateRootLockFileProblem(const std::string& stateRoot) {
  if (!ensurePrivateFolder(stateRoot)) {
    return "cannot create the folder " + stateRoot + ": " + std::strerror(errno);
  }
  const std::string lockPath = lockFileOf(stateRoot);
  // The file is opened and closed at once, only to learn whether the lock file can be created or
  // opened; otherwise the reason is reported.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot open the lock file " + lockPath + ": " + std::strerror(errno);
  ::close(fd);
  return std::nullopt;
}

StateRootLock::StateRootLock(StateRootLock&& other) noexcept : key_(std::move(other.key_)) {
  // A cleared key marks the moved-from object as holding nothing, so its destructor releases
  // nothing.
  other.key_.clear();
}

StateRootLock& StateRootLock::operator=(StateRootLock&& other) noexcept {
  if (this != &other) {
    // The lock held before is released before the other's is taken over.
    release();
    key_ = std::move(other.key_);
    other.key_.clear();
  }
  return *this;
}

StateRootLock::~StateRootLock() { release(); }

void StateRootLock::release() {
  if (key_.empty()) return;
  std::map<std::string, HeldLock>& locks = heldLocks();
  auto held = locks.find(key_);
  // A key missing from the map is ignored.
  if (held != locks.end() && --held->second.holders == 0) locks.erase(held);
  key_.clear();
}

std::optional<FileLock> lockFileForWriting(const std::string& stateRoot, const std::string& path,
                                           std::chrono::milliseconds patience) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path location = fs::absolute(path, error);
  if (error) return std::nullopt;
  // Together with absolute, this turns relative paths and "." or ".." parts into one spelling.
  location = location.lexically_normal();
  // The folder through its links, so two names of one file share one lock.
  const fs::path folder = fs::canonical(location.parent_path(), error);
  // When the folder cannot be resolved, e.g. because it does not exist yet, the normalized path is
  // used as it is.
  if (!error) location = folder / location.filename();
  const std::string locks = stateRoot + kPathSeparator + "locks";
  if (!ensurePrivateFolder(locks)) return std::nullopt;
  // The lock file is named after sha1Thumbprint of the path, so the same path always maps to the
  // same lock file.
  return FileLock::acquireWithin(
      locks + kPathSeparator + sha1Thumbprint(location.string()) + ".lock", patience);
}

void removeStaleTempFiles(const std::string& stateRoot) {
  const std::string folder = stateRoot + kPathSeparator + "tmp";
  std::error_code error;
  // Iteration stops at the first error, and removal errors are ignored, so a file that cannot be
  // removed stays.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    // Not through links: a planted one must not take a file elsewhere with it.
    if (it->is_regular_file(ignored) || it->is_symlink(ignored)) {
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

}  // namespace valo::platform
