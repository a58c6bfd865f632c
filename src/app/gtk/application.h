#ifndef VALO_APP_GTK_APPLICATION_H_
#define VALO_APP_GTK_APPLICATION_H_

namespace valo::gtk {

// The desktop program: one main window, shown modally; the process ends when it closes.
// Arguments: --help and --version (answered without a display), --automation (lets a
// WebDriver client drive the window, for tests) and GTK's own. Returns the exit status:
// 0 after a normal start, 1 when the version check failed, 2 for an unknown argument,
// 3 when the gateway no longer accepts this version.
class CVALOApp {
 public:
  int run(int argc, char** argv);
};

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_APPLICATION_H_
