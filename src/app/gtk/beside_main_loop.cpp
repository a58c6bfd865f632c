#include "app/gtk/beside_main_loop.h"

#include <glib.h>

#include <atomic>
#include <exception>
#include <thread>

namespace valo::gtk {

int runBesideMainLoop(const std::function<int()>& work) {
  std::atomic<bool> done{false};
  int result = 0;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      result = work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
    // A wake-up before the loop blocks is kept, so the loop below never sleeps past the end.
    g_main_context_wakeup(nullptr);
  });
  while (!done.load()) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace valo::gtk
