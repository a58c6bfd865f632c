#include "app/gtk/main_loop_clock.h"

#include <glib.h>

namespace valo::gtk {
namespace {

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

void MainLoopClock::sleepFor(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  // A loop of its own, as a modal dialog runs one: the caller is inside a call from the
  // page (which stays blocked until it returns) and resumes when the time is up, whatever
  // the outer loop is doing.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(static_cast<guint>(duration.count()), quitLoop, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

}  // namespace valo::gtk
