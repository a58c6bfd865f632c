#ifndef VALO_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_
#define VALO_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_

#include <signal.h>
#include <sys/resource.h>

namespace valo::test {

// Limits the size of the files this process writes, until destruction, so that a write
// fails part way (EFBIG; SIGXFSZ is ignored meanwhile) for every user, root included.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  // Whether the limit was set.
  bool active() const { return active_; }

 private:
  struct rlimit previousLimit_ {};
  struct sigaction previousAction_ {};
  bool active_ = false;
};

}  // namespace valo::test

#endif  // VALO_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_
