#ifndef VALO_GATEWAY_SIM_DELAYS_H_
#define VALO_GATEWAY_SIM_DELAYS_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace valo::sim {

// The waits of the `delayMs` faults. A stop ends them all at once: it must not wait for
// answers whose clients gave up long ago.
class Delays {
 public:
  // Waits `ms` milliseconds; false when endAll cut the wait short (or came before it).
  bool wait(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return over_; });
  }

  void endAll() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      over_ = true;
    }
    ended_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
};

}  // namespace valo::sim

#endif  // VALO_GATEWAY_SIM_DELAYS_H_
