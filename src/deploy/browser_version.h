#ifndef VALO_DEPLOY_BROWSER_VERSION_H_
#define VALO_DEPLOY_BROWSER_VERSION_H_

#include <string>

#include "platform/shell.h"

namespace valo {

// The version of a browser executable: it is run with the single argument "--version"
// (time limit 5 s) and the first dotted number of its first line is written as
// "%d.%d.%d.%d" (missing parts 0, parts after the fourth dropped): "Chromium 120.0.6099.224
// built on Debian" gives "120.0.6099.224", "Mozilla Firefox 115.6.0esr" "115.6.0.0". ""
// when the program cannot be run, fails, runs too long or prints no dotted number. An
// answer, that failure included, is kept per path, modification time and size for the
// run, so a browser whose first start is slow (a snap) is asked once.
std::string fileVersionText(platform::Shell& shell, const std::string& path);

// The major version of a version text: the text with "^([0-9]+)(\.[0-9]+)*$" replaced by
// "$1"; a text that does not match is returned unchanged.
std::string majorVersionText(const std::string& version);

}  // namespace valo

#endif  // VALO_DEPLOY_BROWSER_VERSION_H_
