#ifndef VALO_CORE_FILE_LOCK_H_
#define VALO_CORE_FILE_LOCK_H_

#include <chrono>
#include <optional>
#include <string>

namespace valo {

// An exclusive advisory lock (flock) on a lock file, held for as long as the object lives.
// Every process that takes the lock of the same file waits for the others, whichever
// program it is (the window and the terminal alike). The lock file is created 0600 when
// missing and left in place: removing it would let two processes lock two different files
// of one name.
class FileLock {
 public:
  // Waits as long as it takes. nullopt when the lock file cannot be opened.
  static std::optional<FileLock> acquire(const std::string& lockPath);
  // Gives up after `patience` when another process holds the lock.
  static std::optional<FileLock> acquireWithin(const std::string& lockPath,
                                               std::chrono::milliseconds patience);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace valo

#endif  // VALO_CORE_FILE_LOCK_H_
