#ifndef VALO_APP_GTK_MAIN_LOOP_CLOCK_H_
#define VALO_APP_GTK_MAIN_LOOP_CLOCK_H_

#include <chrono>

#include "platform/clock.h"

namespace valo::gtk {

// The clock of the window's own pauses (the progress window's and the reading pauses the
// operations ask for). A wait runs the GTK main loop until the time has passed, so the
// windows keep repainting and answering the window system while a person reads; a wait
// that blocked the thread would leave them frozen. Call it on the GTK main thread only.
class MainLoopClock : public platform::Clock {
 public:
  void sleepFor(std::chrono::milliseconds duration) override;
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
};

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_MAIN_LOOP_CLOCK_H_
