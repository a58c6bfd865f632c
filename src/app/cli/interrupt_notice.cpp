/*
 * Writes a stored notice to standard error when SIGINT, SIGTERM or SIGHUP ends the program, then
 * lets the signal end it as usual. setInterruptNotice installs the handlers once and swaps the
 * text through an atomic pointer that the handler reads.
 */
#include "app/cli/interrupt_notice.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace valo::cli {
namespace {

std::atomic<const char*> gNotice{nullptr};
constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

// After writing, the default action is restored and the signal raised again, so the process ends
// as that signal's default course would.
extern "C" void writeNoticeAndReraise(int signalNumber) {
  // Only async-signal-safe calls from here on.
  if (const char* text = gNotice.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void installHandlers() {
  struct sigaction action = {};
  action.sa_handler = writeNoticeAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kSignals) {
    struct sigaction previous = {};
    // A signal the caller chose to ignore stays ignored.
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace

void setInterruptNotice(const char* text) {
  // A function-local static runs installHandlers once, on the first call, even when threads race
  // to make it.
  static const bool installed = (installHandlers(), true);
  (void)installed;
  gNotice.store(text);
}

}  // namespace valo::cli
