#ifndef VALO_APP_GTK_BESIDE_MAIN_LOOP_H_
#define VALO_APP_GTK_BESIDE_MAIN_LOOP_H_

#include <functional>

namespace valo::gtk {

// Runs `work` on a thread of its own while this thread (the GTK main thread) keeps
// running the main loop, so pages load and windows repaint meanwhile; returns what `work`
// returned (or throws what it threw) once it has ended. `work` must reach GTK only through
// a MainThreadUi.
int runBesideMainLoop(const std::function<int()>& work);

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_BESIDE_MAIN_LOOP_H_
