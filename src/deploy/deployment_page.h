#ifndef VALO_DEPLOY_DEPLOYMENT_PAGE_H_
#define VALO_DEPLOY_DEPLOYMENT_PAGE_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/param_map.h"
#include "deploy/browser_discovery.h"
#include "deploy/nss_database.h"

namespace valo {

// What one certificate source hands to the page.
struct DeploymentResult {
  std::string package;                 // Base64 of the PKCS#12 with the certificate and its key
  std::string certificate;             // Base64 of the certificate's DER encoding
  ParamMap certInfo;                   // the certificate's description (CertInfoMap)
  std::vector<BrowserEntry> browsers;  // the browsers to open the page in, in order
  NssIdentity identity;                // what goes into the browsers' own databases
};

// The script block "var certInfo={...};" of the page: one line per key (cn, serial,
// issuer, subject, notBefore, notAfter, certfinger from `certHash`, b64P12Cert, certb64),
// each "\"key\":\"value\"" with a comma except the last, every line ending in "\n", the
// block ending in "};" without one. Values are escaped as JavaScript string content, "<"
// and ">" as \x3C and \x3E, so the block yields exactly them and nothing in a value can end
// the string or the script or change how the page is parsed.
std::string buildCertInfoBlock(const DeploymentResult& result);

// Whether the template declares itself UTF-8 (a charset=utf-8 of a meta element).
bool declaresUtf8(const std::string& templateBytes);

// The template with every "#importCertInfo#" replaced by `block` (UTF-8), written in the
// template's own encoding: as it is when the template declares UTF-8, else in
// `wireCodePage`, characters that code page lacks becoming "?".
std::string fillTemplate(const std::string& templateBytes, const std::string& block,
                         const std::string& wireCodePage);

// The folder of the pages: `userProfile` + "/NOSK".
std::string deploymentPageFolder(const std::string& userProfile);

// "NOSKDepCert.<year><month><day><hour><minute><second><millisecond>.htm" of the local
// time at `when`, in the page folder.
std::string deploymentPagePath(const std::string& userProfile,
                               std::chrono::system_clock::time_point when);

// Whether `name` is the name of a page: "NOSKDepCert." + decimal digits + ".htm".
bool isDeploymentPageName(std::string_view name);

// Deletes the earlier pages of `folder` (the files whose name isDeploymentPageName);
// failures are ignored.
void removeEarlierPages(const std::string& folder);

// "file://" and the path percent-encoded as a URL path (every byte but letters, digits,
// "-", ".", "_", "~" and "/" as "%XX"): "/home/a b/x.htm" gives "file:///home/a%20b/x.htm".
std::string fileUrlOf(const std::string& path);

}  // namespace valo

#endif  // VALO_DEPLOY_DEPLOYMENT_PAGE_H_
