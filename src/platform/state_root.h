#ifndef VALO_PLATFORM_STATE_ROOT_H_
#define VALO_PLATFORM_STATE_ROOT_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/file_lock.h"

namespace valo::platform {

// What is wrong with the folders that hold the program's state and keys, or nullopt when
// nothing is. Each folder of `folders` that exists must belong to the user the program
// runs as and must not be writable by group or others: anyone who can write there can
// plant a registry setting that deployment follows or swap a key. The text names the
// folder and the command that fixes it, and is meant for the user as it stands.
std::optional<std::string> unsafeFolderProblem(const std::vector<std::string>& folders);

// The folders of a state root that unsafeFolderProblem checks: the root, registry/, keys/,
// certstores/, tmp/ and locks/.
std::vector<std::string> stateRootFolders(const std::string& stateRoot);

// The lock of one state root: only one process at a time works on a state root's
// gateway session, registry and stores. Taking it again in a process that holds it
// succeeds at once (the hold ends when the outermost holder ends), so an operation can
// take it without knowing whether its front end already did.
class StateRootLock {
 public:
  // Waits at most `patience` for another process to let go; nullopt when it does not, or
  // when the lock file cannot be made (the state root is created 0700 when missing).
  static std::optional<StateRootLock> acquire(const std::string& stateRoot,
                                              std::chrono::milliseconds patience);

  StateRootLock(StateRootLock&& other) noexcept;
  StateRootLock& operator=(StateRootLock&& other) noexcept;
  StateRootLock(const StateRootLock&) = delete;
  StateRootLock& operator=(const StateRootLock&) = delete;
  ~StateRootLock();

 private:
  explicit StateRootLock(std::string key) : key_(std::move(key)) {}
  void release();
  std::string key_;  // empty once moved from
};

// How long a program waits for another one working in the same state root.
inline constexpr std::chrono::milliseconds kStateRootPatience(2000);

// Takes the lock of `stateRoot` for work that must not run beside another VALO's in the same
// home (anything that talks to the gateway), waiting kStateRootPatience for it. nullopt when
// another process keeps it that long, or the lock file cannot be made. Every front end
// claims its home through this, so the window and the terminal wait for each other alike.
std::optional<StateRootLock> lockStateRootForWork(const std::string& stateRoot);

// Why the lock of `stateRoot` could not be taken when the cause is not another process:
// the state root or its lock file cannot be made or opened (with the system's reason).
// nullopt when the lock file opens, so another VALO holds the lock. Asked only after a
// failed lockStateRootForWork, so that the user is told the real cause.
std::optional<std::string> stateRootLockFileProblem(const std::string& stateRoot);

// The lock that every writer of the file at `path` holds from reading what it changes
// until its new file is in place, so two changes of one file (a password change in the
// window and one in the terminal) never both succeed with one of them lost. The lock file
// lives under <stateRoot>/locks, named by the digest of the file's real location, so the
// user's folders get no lock files. Waits up to `patience`; nullopt when the lock cannot
// be had.
std::optional<FileLock> lockFileForWriting(const std::string& stateRoot, const std::string& path,
                                           std::chrono::milliseconds patience);

// How long a writer waits for another writer of the same file.
inline constexpr std::chrono::milliseconds kFileWritePatience(10000);

// Removes what earlier runs left in <stateRoot>/tmp (a temporary PFX of a store install
// that was killed holds a key under a password that is no secret). Only while holding
// the state root's lock: every file there is made and removed under it.
void removeStaleTempFiles(const std::string& stateRoot);

}  // namespace valo::platform

#endif  // VALO_PLATFORM_STATE_ROOT_H_
