#ifndef VALO_APP_GTK_WINDOW_START_H_
#define VALO_APP_GTK_WINDOW_START_H_

#include "app/gtk/main_window.h"
#include "session/context.h"

namespace valo::gtk {

// The window's start before it is shown: WebKit starts and the page loads, hidden, while
// the version check talks to the gateway on a thread of its own; the check's answer
// (message boxes, the update, a close) then runs here, and the page's calls go through
// only once the check has passed. `context` must reach GTK through a MainThreadUi.
// Returns the version-check code; call window.run() next.
int loadPageBesideVersionCheck(Context& context, CVALODlg& window);

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_WINDOW_START_H_
