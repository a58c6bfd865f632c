#ifndef VALO_DEPLOY_DEPLOY_SOURCES_H_
#define VALO_DEPLOY_DEPLOY_SOURCES_H_

#include <string>

#include "deploy/browser_discovery.h"
#include "deploy/deployment_page.h"
#include "session/context.h"

namespace valo {

// The first four characters of the password of a package the program protects itself;
// `userIdno` follows them. The deployment template rebuilds it the same way.
inline constexpr char kPackagePasswordPrefix[] = "Dep@";

// The program's own package password: the prefix and the configured `userIdno`.
std::string builtPackagePassword(Context& context);

// The two certificate sources of a deployment, each for the certificate of `serial` and
// `issuer`. The browsers: with `depCert.mode` "M" (several) or "S" (one) the user chooses
// them in a deployment dialog, the browsers the configuration selects
// (`depCert.selectedBrowser`) pre-selected; otherwise they are that selection. 55701 when
// the user cancels the dialog.

// From the user's PFX file (`env.userPfxFilePath`), opened through the load dialog, which
// asks for its password and insists on the certificate of that serial and issuer (53401
// when the user gives up). The package is protected by the built password. 52403 when the
// PFX does not parse, 53201 when it holds no private key, 1 when the package or the
// certificate cannot be encoded.
int deployFromPfx(Context& context, BrowserDiscovery& discovery, const std::string& serial,
                  const std::string& issuer, DeploymentResult& result);

// From the current user's MY store. The package is protected by the password typed in the
// dialog, or the built one when there is no dialog. 54609 when MY cannot be opened, 54615
// when it has no such certificate, 53201 when the certificate's key cannot be read (no
// package without its key), 1 when the package cannot be made.
int deployFromStore(Context& context, BrowserDiscovery& discovery, const std::string& serial,
                    const std::string& issuer, DeploymentResult& result);

}  // namespace valo

#endif  // VALO_DEPLOY_DEPLOY_SOURCES_H_
