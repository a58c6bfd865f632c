#include "app/gtk/window_start.h"

#include "app/gtk/beside_main_loop.h"
#include "app/startup_check.h"
#include "core/result_codes.h"

namespace valo::gtk {

int loadPageBesideVersionCheck(Context& context, CVALODlg& window) {
  window.holdPageCalls();
  window.loadPage();
  const int versionCheck = runBesideMainLoop([&context] { return checkBeforeStart(context); });
  // The answer may show message boxes, update the program and close the window, which then
  // ends without the page being seen.
  answerStartupCheck(context, versionCheck, [&window] { window.requestClose(); });
  if (versionCheck == code::kSuccess) window.releasePageCalls();
  return versionCheck;
}

}  // namespace valo::gtk
