#ifndef VALO_APP_POST_LOGIN_CHECKS_H_
#define VALO_APP_POST_LOGIN_CHECKS_H_

#include <string>

#include "session/context.h"

namespace valo {

// Run after every successful login, before the login reply goes back to the page.
// When the security component is missing or not current and `noskCpnt.dlUrl` names a
// package this platform installs (isInstallablePackageUrl), asks (Ui::askToInstall,
// caption "安控元件安裝提示") whether to install it; on yes downloads it into the installer
// file (an earlier download is removed first), reports the outcome and hands the package
// to the desktop's package installer without waiting, or, without a desktop, says where
// it is and which command installs it. Any other download is never offered nor fetched.
// A current component removes the downloads no longer needed. Then, whatever happened,
// applies the gateway's registry settings. Nothing here blocks the login: failures are
// only reported.
void runPostLoginChecks(Context& context);

// Whether `url` names a Debian package (its path, without query or fragment, ends in
// ".deb", any case).
bool isInstallablePackageUrl(const std::string& url);

// The installer's path: the private download folder of the state root (created 0700)
// and the local time of `context`'s clock as "%Y%m%d%H%M%S", with ".deb"; "" when the
// folder cannot be made.
std::string securityComponentInstallerPath(Context& context);

}  // namespace valo

#endif  // VALO_APP_POST_LOGIN_CHECKS_H_
