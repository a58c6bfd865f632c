#ifndef VALO_DEPLOY_BROWSER_ICON_H_
#define VALO_DEPLOY_BROWSER_ICON_H_

#include <string>

#include "platform/environment.h"

namespace valo {

// The icon of a browser executable: the Icon= of the first desktop entry (applications/
// under $XDG_DATA_HOME, then each of $XDG_DATA_DIRS, default /usr/local/share:/usr/share)
// whose Exec program has the executable's file name, else that file name itself (icon
// themes name browser icons after their programs). An icon-theme name or an absolute
// image path; a view that has no such icon shows a generic one.
std::string browserIcon(const platform::Environment& environment, const std::string& executable);

}  // namespace valo

#endif  // VALO_DEPLOY_BROWSER_ICON_H_
