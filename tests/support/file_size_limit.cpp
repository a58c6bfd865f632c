/*
 * Sets and restores the RLIMIT_FSIZE soft limit, and the ignoring of SIGXFSZ, for
 * ScopedFileSizeLimit.
 */
#include "support/file_size_limit.h"

namespace valo::test {

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &previousLimit_) != 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (::sigaction(SIGXFSZ, &ignore, &previousAction_) != 0) return;
  struct rlimit small = previousLimit_;
  small.rlim_cur = bytes;
  active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  // If the limit cannot be set, the old signal action is put back at once, because the destructor
  // restores nothing when inactive.
  if (!active_) ::sigaction(SIGXFSZ, &previousAction_, nullptr);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  if (!active_) return;
  ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
  ::sigaction(SIGXFSZ, &previousAction_, nullptr);
}

}  // namespace valo::test
