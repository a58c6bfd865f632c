#include "app/core_dumps.h"
#include "app/gtk/application.h"

int main(int argc, char** argv) {
  // Before any password is typed.
  valo::disableCoreDumps();
  valo::gtk::CVALOApp app;
  return app.run(argc, argv);
}
